#include "rhyme/matchtarget.h"

namespace tovanel::rhyme::detail {

MatchTarget::MatchTarget(const QueryAnalysis& query, const RhymeOptions& options)
    : kind(options.kind), ignore_nq(options.ignore_nq) {
  if (query.key.empty()) throw RhymeError("the query has no mora to rhyme with");
  if (options.morae < 0) throw RhymeError("the number of morae to match cannot be negative");
  if (options.min_morae < 0 || options.max_morae < 0)
    throw RhymeError("a mora count cannot be negative");
  if (options.max_morae != 0 && options.min_morae > options.max_morae) {
    throw RhymeError("the mora range " + std::to_string(options.min_morae) + "-" +
                     std::to_string(options.max_morae) + " is upside down");
  }
  compared = ignore_nq ? WithoutNq(query.key) : query.key;
  if (compared.empty()) throw RhymeError("the query has no mora besides N and Q to rhyme with");
  const std::size_t wanted =
      options.morae == 0 ? compared.size() : static_cast<std::size_t>(options.morae);
  if (kind != MatchKind::Exact && wanted > compared.size()) {
    throw RhymeError(std::string(kind == MatchKind::Tail ? "the tail" : "the head") + " of " +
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
  std::string stripped;
  if (m_target->ignore_nq) {
    stripped = WithoutNq(key);
    key = stripped;
  }
  const std::string_view target = m_target->target;
  // A word of a pair is the beginning or the end of the target.
  if (m_pairs) {
    return key.size() >= kPairWordMorae && (target.starts_with(key) || target.ends_with(key));
  }
  switch (m_target->kind) {
    case MatchKind::Tail:
      return key.ends_with(target);
    case MatchKind::Head:
      return key.starts_with(target);
    case MatchKind::Exact:
      return key == target;
  }
  return false;
}

}  // namespace tovanel::rhyme::detail
