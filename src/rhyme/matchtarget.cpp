/*
 * Turns one query and its options into the letters that dictionary keys are compared with, then
 * tests keys against them. The MatchTarget constructor validates first and cuts the target
 * afterwards, throwing where nothing can be answered. KeyFilter builds that target once, keeps an
 * empty optional if it threw RhymeError, and from then on only reads it, so Admits does little
 * work per key.
 */
#include "rhyme/matchtarget.h"

#include "rhyme/score.h"

#include <algorithm>

namespace tovanel::rhyme::detail {

MatchTarget::MatchTarget(const QueryAnalysis& query, const RhymeOptions& options)
    : kind(options.kind), ignore_nq(options.ignore_nq) {
  if (query.key.empty()) throw RhymeError("the query has no mora to rhyme with");
  if (options.morae < 0) throw RhymeError("the number of morae to match cannot be negative");
  if (options.min_morae < 0 || options.max_morae < 0)
    throw RhymeError("a mora count cannot be negative");
  // A maximum of 0 skips this test, so a minimum of 3 with a maximum of 0 passes.
  if (options.max_morae != 0 && options.min_morae > options.max_morae) {
    throw RhymeError("the mora range " + std::to_string(options.min_morae) + "-" +
                     std::to_string(options.max_morae) + " is upside down");
  }
  // Stripping can empty a key that passed the first check, such as "NQ", hence the second check
  // below.
  compared = ignore_nq ? WithoutNq(query.key) : query.key;
  if (compared.empty()) throw RhymeError("the query has no mora besides N and Q to rhyme with");
  soft = !options.strict && !options.pairs && kind != MatchKind::Exact;
  const bool loose = soft && options.morae == 0;
  // The loose length is capped at the query's own, so only an explicit morae count can fail the
  // length check further down.
  const std::size_t wanted = loose                ? std::min(compared.size(), kLeastAgreement)
                             : options.morae == 0 ? compared.size()
                                                  : static_cast<std::size_t>(options.morae);
  least = wanted;
  // A skeleton that is too short leaves skeleton_target empty, which Admits takes as no skeleton
  // test.
  if (loose) {
    const std::string skeleton = Skeleton(compared);
    if (skeleton.size() >= kLeastAgreement) {
      skeleton_target = kind == MatchKind::Tail ? skeleton.substr(skeleton.size() - kLeastAgreement)
                                                : skeleton.substr(0, kLeastAgreement);
    }
  }
  // Must precede the switch: compared.size() - wanted is unsigned and would wrap. Exact compares
  // the whole key and ignores the count.
  if (kind != MatchKind::Exact && wanted > compared.size()) {
    throw RhymeOptionError(std::string(kind == MatchKind::Tail ? "the tail" : "the head") + " of " +
                           std::to_string(wanted) + " morae is longer than the query's " +
                           std::to_string(compared.size()));
  }
  switch (kind) {
    case MatchKind::Tail:
      target = compared.substr(compared.size() - wanted);
      break;
    case MatchKind::Head:
      target = compared.substr(0, wanted);
      break;
    case MatchKind::Exact:
      target = compared;
      break;
  }
}

namespace {

// Whether Skeleton(key) ends (at_end) or begins with `edge`, without making the skeleton: the
// filter asks this of every line of the dictionary.
bool SkeletonEdgeIs(std::string_view key, std::string_view edge, bool at_end) {
  if (edge.size() > kLeastAgreement) {
    const std::string skeleton = Skeleton(key);
    return at_end ? skeleton.ends_with(edge) : skeleton.starts_with(edge);
  }
  // Letters are gathered from the chosen edge inwards, so at_end holds them backwards. Key "aiooN"
  // with edge "io" skips N, takes o, skips the repeated o, takes i, and the last loop reads the
  // edge from its end. N and Q leave `last` alone, so "oNo" counts one o.
  char letters[kLeastAgreement];
  std::size_t count = 0;
  char last = 0;
  for (std::size_t n = 0; n < key.size() && count < edge.size(); ++n) {
    const char letter = key[at_end ? key.size() - 1 - n : n];
    if (letter == 'N' || letter == 'Q' || letter == last) continue;
    letters[count++] = letter;
    last = letter;
  }
  if (count != edge.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (letters[i] != edge[at_end ? edge.size() - 1 - i : i]) return false;
  }
  return true;
}

std::optional<MatchTarget> TargetOrNone(const QueryAnalysis& query, const RhymeOptions& options) {
  try {
    return MatchTarget(query, options);
  } catch (const RhymeError&) {
    return std::nullopt;
  }
}

}  // namespace

KeyFilter::KeyFilter(const QueryAnalysis& query, const RhymeOptions& options)
    : m_target(TargetOrNone(query, options)), m_pairs(options.pairs) {}

bool KeyFilter::Admits(std::string_view key) const {
  if (!m_target) return false;
  // Declared outside the branch because `key` may view it until the function returns.
  std::string stripped;
  if (m_target->ignore_nq) {
    stripped = WithoutNq(key);
    key = stripped;
  }
  const std::string_view target = m_target->target;
  // A word of a pair is the beginning or the end of the target.
  if (m_pairs) {
    // The match kind plays no part here. For target "aueo", "au" and "eo" pass, while "ue" and the
    // single "o" do not.
    return key.size() >= kPairWordMorae && (target.starts_with(key) || target.ends_with(key));
  }
  const std::string_view skeleton_target = m_target->skeleton_target;
  switch (m_target->kind) {
    case MatchKind::Tail:
      return key.ends_with(target) ||
             (!skeleton_target.empty() && SkeletonEdgeIs(key, skeleton_target, true));
    case MatchKind::Head:
      return key.starts_with(target) ||
             (!skeleton_target.empty() && SkeletonEdgeIs(key, skeleton_target, false));
    case MatchKind::Exact:
      return key == target;
  }
  return false;
}

}  // namespace tovanel::rhyme::detail
