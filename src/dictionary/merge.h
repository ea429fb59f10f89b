// The hidden "makedic" function: loads the override dictionary "dic.txt", or merges every
// "*.dic" file of the folder "dic3" into one dictionary, searches it and saves it as
// "dic_uni.txt". Everything lies in the executable folder.
#pragma once

#include "dictionary/dictionarystore.h"

#include <string>
#include <vector>

namespace tovanel::dictionary {

// A folder's plain file names that match a mask, sorted alphabetically ignoring case.
class FileList {
 public:
  const std::string& Mask() const { return m_mask; }
  void SetMask(std::string mask) { m_mask = std::move(mask); }

  // Lists `folder` anew; throws InOutError ("File not found", ...) when it cannot be read.
  void SetDirectory(const std::string& folder);

  // Bare names of the last listing.
  const std::vector<std::string>& Items() const { return m_items; }

 private:
  std::string m_mask = "*.*";
  std::vector<std::string> m_items;
};

// Runs one click of the hidden button over `store`, with `file_list` as the merge's lister
// and `executable_folder` (ending with "/") as the folder of the data.
void MakeDictionary(DictionaryStore& store, FileList& file_list,
                    const std::string& executable_folder);

}  // namespace tovanel::dictionary
