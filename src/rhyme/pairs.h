// Two-word rhymes (internal to the rhyme layer): phrases of two content words, side by side
// or with a particle between them (の に が と を は), whose sound ends in the target, made of
// the phrases the word model knows; the likeliest phrase first.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/matchtarget.h"
#include "rhyme/phrases.h"

namespace tovanel::rhyme::detail {

// Made of `phrases` (PhraseTable), the likelier first (in steps of a hundredfold), then by the
// pair score. A phrase's second word has exactly the target's last keys; its first may begin
// up to three morae before the target (電車 が 鳴る for 輝く). Neither word is one kanji
// alone, a word of another kind spelt alike (なら, から, ない), a suffix, numeral or dependent
// word, nor one of the query's words; no pair holds one word twice, and no word is in more
// than two pairs. Without a phrase list (an empty table): the pairs of words of exactly the
// target's keys that could make a phrase (noun の noun, noun が verb, adjective noun …), by
// the pair score. The total is the number of pairs the list would hold without a limit.
RhymeAnswer RankPairs(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options, const PhraseTable& phrases);

}  // namespace tovanel::rhyme::detail
