#include "search/patternanalysis.h"

#include "search/patterncomposition.h"

namespace tovanel::search {

namespace {

constexpr std::u16string_view kPrefix = kDefaultPrefix;
constexpr std::u16string_view kSuffix = kDefaultSuffix;

// A small reader for the subset of the pattern language that the analysis understands.
// Anything outside it (escapes, dots, anchors, look-arounds, back-references) makes the
// whole analysis give up, which is always safe.
class BodyReader {
 public:
  explicit BodyReader(std::u16string_view body) : m_body(body) {}

  // Reads the whole body; false when it is outside the subset, may match a comma or does
  // not close its own groups.
  bool Read() {
    if (!Sequence(0)) return false;
    return m_at == m_body.size();
  }

  const std::u16string& Literal() const { return m_best; }

 private:
  static bool IsSpecial(char16_t c) {
    return std::u16string_view(u"\\^$.|?*+()[]{}").find(c) != std::u16string_view::npos;
  }

  // A sequence of quantified atoms up to ")" or the end. At depth 0, runs of literal
  // characters that must occur are collected; an alternation there drops them all.
  bool Sequence(int depth) {
    std::u16string run;
    auto close_run = [&] {
      if (run.size() > m_best.size()) m_best = run;
      run.clear();
    };
    bool alternation = false;
    while (m_at < m_body.size() && m_body[m_at] != u')') {
      if (m_body[m_at] == u'|') {
        alternation = true;
        close_run();
        ++m_at;
        continue;
      }
      std::optional<char16_t> literal;
      if (!Atom(depth, literal)) return false;
      int minimum = 1;
      bool repeats = false;
      if (!Quantifier(minimum, repeats)) return false;
      if (literal && minimum >= 1 && depth == 0) {
        run += *literal;
        if (repeats) close_run();
      } else {
        close_run();
      }
    }
    close_run();
    // With a choice at the top, no run is required by every alternative.
    if (alternation && depth == 0) m_no_literal = true;
    if (m_no_literal) m_best.clear();
    return true;
  }

  bool Atom(int depth, std::optional<char16_t>& literal) {
    const char16_t c = m_body[m_at];
    if (c == u'[') return Class();
    if (c == u'(') {
      ++m_at;
      if (m_at + 1 < m_body.size() && m_body[m_at] == u'?') {
        if (m_body[m_at + 1] != u':') return false;
        m_at += 2;
      }
      if (!Sequence(depth + 1)) return false;
      if (m_at == m_body.size()) return false;
      ++m_at;  // ")"
      return true;
    }
    if (IsSpecial(c) || c == u',') return false;
    literal = c;
    ++m_at;
    return true;
  }

  // "[...]" that cannot match a comma: a positive class without one, or a negated class
  // that names one.
  bool Class() {
    ++m_at;
    bool negated = false;
    if (m_at < m_body.size() && m_body[m_at] == u'^') {
      negated = true;
      ++m_at;
    }
    bool holds_comma = false;
    bool first = true;
    for (;;) {
      if (m_at >= m_body.size()) return false;
      char16_t c = m_body[m_at];
      if (c == u']') {
        if (first) return false;  // "[]" and "[^]": leave them to the engine
        ++m_at;
        break;
      }
      first = false;
      if (c == u'\\' || c == u'[') return false;
      char16_t last = c;
      ++m_at;
      if (m_at + 1 < m_body.size() && m_body[m_at] == u'-' && m_body[m_at + 1] != u']') {
        last = m_body[m_at + 1];
        if (last == u'\\' || last == u'[' || last < c) return false;
        m_at += 2;
      }
      if (c <= u',' && u',' <= last) holds_comma = true;
    }
    return negated ? holds_comma : !holds_comma;
  }

  // "*", "+", "?", "{n}", "{n,}", "{n,m}", each optionally lazy. `minimum` is the least
  // count, `repeats` whether more than one copy may follow.
  bool Quantifier(int& minimum, bool& repeats) {
    if (m_at >= m_body.size()) return true;
    const char16_t c = m_body[m_at];
    if (c == u'*' || c == u'+' || c == u'?') {
      minimum = c == u'+' ? 1 : 0;
      repeats = c != u'?';
      ++m_at;
    } else if (c == u'{') {
      std::size_t at = m_at + 1;
      auto number = [&](int& value) {
        const std::size_t begin = at;
        value = 0;
        while (at < m_body.size() && m_body[at] >= u'0' && m_body[at] <= u'9' && value < 100000) {
          value = value * 10 + (m_body[at] - u'0');
          ++at;
        }
        return at > begin;
      };
      int low = 0;
      int high = 0;
      if (!number(low)) return false;
      bool bounded = true;
      if (at < m_body.size() && m_body[at] == u',') {
        ++at;
        bounded = number(high);
      } else {
        high = low;
      }
      if (at >= m_body.size() || m_body[at] != u'}') return false;
      m_at = at + 1;
      minimum = low;
      repeats = !bounded || high > 1;
    } else {
      return true;
    }
    if (m_at < m_body.size() && m_body[m_at] == u'?') {
      ++m_at;
    } else if (m_at < m_body.size() && m_body[m_at] == u'+') {
      return false;  // possessive
    }
    if (m_at < m_body.size() && IsQuantifierStart(m_body[m_at])) return false;
    return true;
  }

  static bool IsQuantifierStart(char16_t c) {
    return c == u'*' || c == u'+' || c == u'?' || c == u'{';
  }

  std::u16string_view m_body;
  std::size_t m_at = 0;
  std::u16string m_best;
  bool m_no_literal = false;
};

}  // namespace

std::optional<std::u16string> RequiredFieldLiteral(std::u16string_view pattern) {
  if (pattern.size() < kPrefix.size() + kSuffix.size() || !pattern.starts_with(kPrefix) ||
      !pattern.ends_with(kSuffix)) {
    return std::nullopt;
  }
  BodyReader reader(
      pattern.substr(kPrefix.size(), pattern.size() - kPrefix.size() - kSuffix.size()));
  if (!reader.Read() || reader.Literal().empty()) return std::nullopt;
  return reader.Literal();
}

}  // namespace tovanel::search
