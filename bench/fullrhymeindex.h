// The rhyme index of the full default dictionary, with its commonness file: built once, on
// first use, for the benchmarks that query it.
#pragma once

#include "fulldictionary.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"

#include <memory>

namespace tovanel::bench {

inline std::shared_ptr<const rhyme::RhymeIndex> BuildFullRhymeIndex() {
  return rhyme::RhymeIndex::Build(SearchText(), dictionary::CommonnessFilePath(DictionaryPath()));
}

inline const rhyme::RhymeIndex& FullRhymeIndex() {
  static const std::shared_ptr<const rhyme::RhymeIndex> index = BuildFullRhymeIndex();
  return *index;
}

}  // namespace tovanel::bench
