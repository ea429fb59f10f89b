/*
 * Finds the running program's folder through /proc/self/exe and builds the dictionary's path from
 * a folder given to it.
 */
#include "dictionary/executablefolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tovanel::dictionary {

ExecutableFolderError::ExecutableFolderError(int error_number)
    : Error("実行ファイルの場所が分かりません (/proc/self/exe: " +
            std::string(std::strerror(error_number)) + ")") {}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw ExecutableFolderError(errno);
    // readlink cuts a long path silently, so a completely filled buffer counts as cut and is
    // doubled for another try.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      // Keeps the slash: "/opt/app/tool" gives "/opt/app/".
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string DictionaryFilePath(const std::string& data_folder) {
  return data_folder + "dic/naist-jdic_sjis.csv";
}

}  // namespace tovanel::dictionary
