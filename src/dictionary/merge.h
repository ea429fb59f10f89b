// The hidden "makedic" function: loads the override dictionary "dic.txt", or merges every
// "*.dic" file of the folder "dic3" into one dictionary, searches it and saves it as
// "dic_uni.txt". Everything lies in the executable folder.
#pragma once

#include "dictionary/dictionarystore.h"
#include "dictionary/filelist.h"

#include <string>

namespace tovanel::dictionary {

// Runs one click of the hidden button over `store`, with `file_list` as the merge's lister
// and `executable_folder` (ending with "/") as the folder of the data.
void MakeDictionary(DictionaryStore& store, FileList& file_list,
                    const std::string& executable_folder);

}  // namespace tovanel::dictionary
