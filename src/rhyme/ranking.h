// Single-word rhymes (internal to the rhyme layer): the lines whose keys match, grouped by
// reading and put in order.
#pragma once

#include "rhyme/indexdata.h"
#include "rhyme/matchtarget.h"

#include <atomic>
#include <cstddef>

namespace tovanel::rhyme::detail {

// A line's sound text as the index read it (linescan.h): its pronunciation where that is
// katakana, else its reading.
std::u16string_view SoundOf(const LineView& line);

// The consonants of the query's sound (score.h) in step with `target.compared`; "" for a key
// typed as letters, or where N and Q are ignored.
std::string QueryConsonants(const QueryAnalysis& query, const RhymeOptions& options);

// Best first: the score (strict: more matching morae), then commonness, cost and a mora count
// closer to the query's, then the reading in the Japanese collation, then dictionary order.
RhymeAnswer RankWords(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options);

// From this many keys to walk, or lines of matched keys to read, on, RankWords works on two
// threads (the answer is the same); a test lowers it to compare both ways on a small
// dictionary.
inline std::atomic<std::size_t> g_two_threads_from{8192};

}  // namespace tovanel::rhyme::detail
