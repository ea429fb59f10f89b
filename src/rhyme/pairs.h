// Two-word rhymes (internal to the rhyme layer): two words whose keys joined are the target,
// each of kPairWordMorae morae or more, cheapest summed cost first.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/matchtarget.h"

namespace tovanel::rhyme::detail {

RhymeAnswer RankPairs(const IndexData& index, const MatchTarget& target,
                      const RhymeOptions& options);

}  // namespace tovanel::rhyme::detail
