// Two-word rhymes (internal to the rhyme layer): two words whose keys joined are the target,
// each of kPairWordMorae morae or more, or two such words with a particle between them (の に
// が と を は) where its consonant agrees with the query's there; best pair score first.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/matchtarget.h"
#include "rhyme/phrases.h"

namespace tovanel::rhyme::detail {

// The phrases a person would say (`phrases`: PhraseTable) come first, the more likely first,
// then the rest by the pair score. No pair holds one of the query's words, nor a word twice.
RhymeAnswer RankPairs(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options,
                      const PhraseTable& phrases = PhraseTable::ForProcess());

}  // namespace tovanel::rhyme::detail
