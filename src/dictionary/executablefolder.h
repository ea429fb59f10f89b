// Where the program's data lies: every data path is the folder of the running executable
// joined with a fixed relative name; the working directory plays no part.
#pragma once

#include <string>

namespace tovanel::dictionary {

// The folder of the running program's file, ending with "/" (from /proc/self/exe).
std::string ExecutableFolder();

// "<folder>dic/naist-jdic_sjis.csv": the dictionary read at start-up.
std::string DictionaryFilePath(const std::string& executable_folder);

}  // namespace tovanel::dictionary
