// What the keys of the dictionary are compared with for one query and its options (internal to
// the rhyme layer), worked out once for the index's filter and its search.
//   key "ooeN", tail 2 ⇒ target "eN"     head 2 ⇒ "oo"     ignore-nq, tail 2 ⇒ "oe"
#pragma once

#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel::rhyme::detail {

// Each word of a two-word rhyme has at least this many morae.
inline constexpr std::size_t kPairWordMorae = 2;

struct MatchTarget {
  // Throws RhymeError where the query and options ask for nothing that can be answered: a
  // query without morae (or none besides N and Q with ignore-nq), a negative count, a mora
  // range upside down, a tail or head longer than the query.
  MatchTarget(const QueryAnalysis& query, const RhymeOptions& options);

  MatchKind kind;
  bool ignore_nq;
  std::string compared;  // the query's key, without N and Q where ignore_nq
  std::string target;    // what a key ends with (tail), begins with (head) or is (exact)
};

// Which keys an index for one query keeps: those that can answer it. Where the query or its
// options are not valid, none: the search then says why.
class KeyFilter {
 public:
  KeyFilter(const QueryAnalysis& query, const RhymeOptions& options);
  bool Admits(std::string_view key) const;

 private:
  std::optional<MatchTarget> m_target;
  bool m_pairs;
};

}  // namespace tovanel::rhyme::detail
