// The folder of the running program's own file, the first place its data is looked for;
// the working directory plays no part.
#pragma once

#include "dictionary/errors.h"

#include <string>

namespace tovanel::dictionary {

// The program cannot tell where its own file lies (/proc is not mounted, or the link cannot
// be read): "実行ファイルの場所が分かりません (/proc/self/exe: <reason>)".
class ExecutableFolderError : public Error {
 public:
  explicit ExecutableFolderError(int error_number);
};

// The folder of the running program's file, ending with "/" (from /proc/self/exe). Throws
// ExecutableFolderError rather than guessing: a guess such as "./" would make every data
// path depend on the working directory.
std::string ExecutableFolder();

// "<folder>dic/naist-jdic_sjis.csv": the dictionary read at start-up.
std::string DictionaryFilePath(const std::string& data_folder);

}  // namespace tovanel::dictionary
