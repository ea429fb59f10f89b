// The full default dictionary the benchmarks measure on: where it lies, and its UTF-16
// search text, loaded once before any timing.
#pragma once

#include "dictionary/dictionarystore.h"
#include "dictionary/executablefolder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace tovanel::bench {

inline std::string& DictionaryPath() {
  static std::string path;
  return path;
}

// Points DictionaryPath at the dictionary beside the executable; false, with a line on stderr
// naming `program`, when it has not been built there.
inline bool FindFullDictionary(const char* program) {
  DictionaryPath() = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (std::filesystem::exists(DictionaryPath())) return true;
  std::fprintf(stderr, "%s: %s is missing (scripts/build-dictionary)\n", program,
               DictionaryPath().c_str());
  return false;
}

inline const dictionary::SharedText& SearchText() {
  static const dictionary::SharedText text = dictionary::LoadSearchText(DictionaryPath());
  return text;
}

}  // namespace tovanel::bench
