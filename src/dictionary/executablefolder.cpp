#include "dictionary/executablefolder.h"

#include <unistd.h>

#include <vector>

namespace tovanel::dictionary {

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string DictionaryFilePath(const std::string& executable_folder) {
  return executable_folder + "dic/naist-jdic_sjis.csv";
}

}  // namespace tovanel::dictionary
