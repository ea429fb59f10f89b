// Sounds-like ranking over a rhyme index (internal to the rhyme layer): the dictionary's words
// nearest the query in whole sound (soundslike.h), grouped by reading.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/query.h"

namespace tovanel::rhyme::detail {

// Best first, each reading where its best line stands: the cost less the commonness points of
// score.h (0..50, half a mora at most: of words about as near, the everyday one first), then
// the cost, the weight, the dictionary's cost, a mora count nearer the query's, then dictionary
// order. The query's own word (its surface, or its sound in any spelling) is left out. Keys are
// visited in the order of their least possible cost (SoundsLikeScorer::KeyBound), and the
// visit ends where even that less 50 stands behind the limit-th best reading found: with a
// limit, only the lines that could still make the list are read, and a row lists the
// spellings read (the whole list: all of them).
RhymeAnswer RankSoundsLike(const IndexData& index, const QueryAnalysis& query,
                           const RhymeOptions& options);

}  // namespace tovanel::rhyme::detail
