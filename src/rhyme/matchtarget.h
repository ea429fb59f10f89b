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
  // Soft morae may be passed over (score.h): not strict, not exact, not pairs.
  bool soft = false;
  std::string compared;  // the query's key, without N and Q where ignore_nq
  // What a key ends with (tail), begins with (head) or is (exact); soft without a mora
  // count, the last (first) kLeastAgreement morae only, for a start.
  std::string target;
  // Soft without a mora count: what a key's skeleton ends (begins) with to be looked at too
  // ("" where the query's skeleton is shorter than kLeastAgreement).
  std::string skeleton_target;
  // The fewest morae a result agrees in.
  std::size_t least = 0;
};

// A soft search lists words that agree in this many morae or more.
inline constexpr std::size_t kLeastAgreement = 2;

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
