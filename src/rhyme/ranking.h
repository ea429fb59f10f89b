// Single-word rhymes (internal to the rhyme layer): the lines whose keys match, grouped by
// reading and put in order.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/matchtarget.h"

namespace tovanel::rhyme::detail {

// Best first: more matching morae (tail: final, head: leading), then lower cost (unknown
// last), then a mora count closer to the query's, then the reading in the Japanese collation,
// then dictionary order.
RhymeAnswer RankWords(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options);

}  // namespace tovanel::rhyme::detail
