// The Japanese collation that orders the search results and the merge's input files: kana
// in the order of the syllabary, Latin letters alphabetically, letter case ignored.
#pragma once

#include <memory>

struct UCollator;

namespace tovanel::dictionary {

struct CollatorCloser {
  void operator()(UCollator* collator) const;
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Secondary strength: kana order, voicing marks and accents count, letter case does not.
//   "ハ" < "バ" < "パ" < "ヒ"      "a.dic" == "A.dic"
// Throws std::runtime_error when the Japanese collation data is missing.
Collator OpenJapaneseCollator();

}  // namespace tovanel::dictionary
