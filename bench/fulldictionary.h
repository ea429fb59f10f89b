// The full default dictionary the benchmarks measure on: its path, which each program's main
// sets, and its UTF-16 search text, loaded once before any timing.
#pragma once

#include "dictionary/dictionarystore.h"

#include <memory>
#include <string>

namespace tovanel::bench {

inline std::string& DictionaryPath() {
  static std::string path;
  return path;
}

inline const std::shared_ptr<const std::u16string>& SearchText() {
  static const std::shared_ptr<const std::u16string> text =
      dictionary::LoadSearchText(DictionaryPath());
  return text;
}

}  // namespace tovanel::bench
