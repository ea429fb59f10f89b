#define PCRE2_CODE_UNIT_WIDTH 16
#include "search/regexp.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "search/patternanalysis.h"

#include <pcre2.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace tovanel::search {

namespace {

// Enough for any ordinary pattern over the whole dictionary; memory is taken only as used.
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 64 * 1024 * 1024;

std::string ErrorText(int code) {
  PCRE2_UCHAR16 buffer[256];
  const int n = pcre2_get_error_message(code, buffer, 256);
  if (n < 0) return "regular expression error " + std::to_string(code);
  return dictionary::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)));
}

// Where a global iteration stands: the next search starts at `offset`, and must not give an
// empty match there when the last match was empty.
struct IterationState {
  std::size_t offset = 0;
  bool not_empty_at_start = false;
};

}  // namespace

// One thread's matching state: match data and a JIT stack of its own.
class Matcher {
 public:
  Matcher(const pcre2_code* code, bool jit) : m_code(code) {
    m_match_data = pcre2_match_data_create_from_pattern(code, nullptr);
    m_match_context = pcre2_match_context_create(nullptr);
    if (jit && m_match_context != nullptr) {
      m_jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (m_jit_stack != nullptr) pcre2_jit_stack_assign(m_match_context, nullptr, m_jit_stack);
    }
    if (m_match_data == nullptr || m_match_context == nullptr || (jit && m_jit_stack == nullptr)) {
      Free();
      throw std::bad_alloc();
    }
  }
  ~Matcher() { Free(); }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The next match of a global iteration from `state`, which then moves behind it.
  // False when there is none; throws when the engine gives up.
  bool Next(std::u16string_view subject, IterationState& state, int group_count, MatchSpan& span) {
    const int rc = pcre2_match(
        m_code, reinterpret_cast<PCRE2_SPTR16>(subject.data()), subject.size(), state.offset,
        state.not_empty_at_start ? PCRE2_NOTEMPTY_ATSTART : 0, m_match_data, m_match_context);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw RegExpError(ErrorText(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_match_data);
    span = MatchSpan{};
    span.start = ovector[0];
    span.end = ovector[1];
    if (span.end < span.start) throw RegExpError("match ends before it starts (\\K)");
    if (group_count > 0 && ovector[2] != PCRE2_UNSET) {
      span.group_start = ovector[2];
      span.group_end = ovector[3];
    }
    // After an empty match, look for a non-empty one at the same place before moving on;
    // the engine itself never starts a match between the CR and LF of a line break.
    state.offset = span.end;
    state.not_empty_at_start = span.start == span.end;
    return true;
  }

 private:
  void Free() {
    pcre2_jit_stack_free(m_jit_stack);
    pcre2_match_context_free(m_match_context);
    pcre2_match_data_free(m_match_data);
  }

  const pcre2_code* m_code;
  pcre2_match_data* m_match_data = nullptr;
  pcre2_match_context* m_match_context = nullptr;
  pcre2_jit_stack* m_jit_stack = nullptr;
};

struct TRegExp::Compiled {
  pcre2_code* code = nullptr;
  bool jit = false;
  int group_count = 0;
  std::optional<std::u16string> field_literal;  // see RequiredFieldLiteral

  ~Compiled() { pcre2_code_free(code); }
};

TRegExp::TRegExp() = default;
TRegExp::~TRegExp() = default;

void TRegExp::SetPattern(std::u16string_view pattern) {
  m_pattern = pattern;
  m_compiled.reset();
}

void TRegExp::SetGlobal(bool global) { m_global = global; }

void TRegExp::SetMultiline(bool multiline) {
  m_multiline = multiline;
  m_compiled.reset();
}

void TRegExp::Compile() {
  auto compiled = std::make_unique<Compiled>();
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw std::bad_alloc();
  // "$" before the CR of CR LF; "." matches neither CR nor LF.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  // The component's grammar is ECMAScript's: \uHHHH, "[]" and "[^]", unset back-references
  // matching empty. No UTF mode: like the component, the engine matches UTF-16 code units.
  uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if (m_multiline) options |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(m_pattern.data()), m_pattern.size(),
                                 options, &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  if (compiled->code == nullptr) {
    throw RegExpError(ErrorText(error_code) + " at offset " + std::to_string(error_offset));
  }
  // Without the JIT the interpreter runs the same pattern, only slower.
  compiled->jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
  uint32_t capture_count = 0;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  compiled->group_count = static_cast<int>(capture_count);
  compiled->field_literal = RequiredFieldLiteral(m_pattern);
  m_compiled = std::move(compiled);
}

namespace {

// Room for `extra` more spans, in a buffer backed by huge pages where the kernel allows:
// a match list can hold half a million spans, written once.
void Reserve(std::vector<MatchSpan>& spans, std::size_t extra) {
  if (spans.size() + extra <= spans.capacity()) return;
  std::vector<MatchSpan> grown;
  grown.reserve(std::max(2 * spans.capacity(), spans.size() + extra) + 1024);
  dictionary::AdviseHugePages(grown.data(), grown.capacity() * sizeof(MatchSpan));
  grown.insert(grown.end(), spans.begin(), spans.end());
  spans.swap(grown);
}

void Append(std::vector<MatchSpan>& spans, const MatchSpan& span) {
  Reserve(spans, 1);
  spans.push_back(span);
}

// Every match from `state` to the end of the subject.
void FindRest(Matcher& matcher, std::u16string_view subject, IterationState state, int group_count,
              std::vector<MatchSpan>& spans) {
  MatchSpan span;
  while (matcher.Next(subject, state, group_count, span)) Append(spans, span);
}

// The first line start at or after the middle of the subject, or 0 when there is none.
std::size_t SplitPoint(std::u16string_view subject) {
  const std::size_t newline = subject.find_first_of(u"\r\n", subject.size() / 2);
  if (newline == std::u16string_view::npos) return 0;
  std::size_t split = newline + 1;
  if (subject[newline] == u'\r' && split < subject.size() && subject[split] == u'\n') ++split;
  return split < subject.size() ? split : 0;
}

// Every match of a default-shaped pattern whose body must contain `literal` and can match
// no comma (see RequiredFieldLiteral). Such a match starts at the line of the last comma
// before an occurrence of the literal and ends right after the first comma behind it, where
// a line must end. So only those places are given to the engine, each with the text cut
// behind the farthest place a match from there could end; a cut there changes nothing,
// since "$" holds at a line end either way.
void FindAroundLiteral(Matcher& matcher, std::u16string_view text, std::u16string_view literal,
                       int group_count, std::vector<MatchSpan>& spans) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  auto is_line_break = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  std::size_t resume = 0;  // the end of the last match: none may start before it
  std::size_t start = kNone;
  std::size_t limit = 0;
  auto try_start = [&] {
    if (start == kNone || start < resume) return;
    IterationState state;
    state.offset = start;
    MatchSpan span;
    if (matcher.Next(text.substr(0, limit), state, group_count, span) && span.start == start) {
      Append(spans, span);
      resume = span.end;
    }
  };
  // Each scan below goes back only to where the one before it stopped, so the whole walk
  // stays linear however dense the occurrences are.
  std::size_t last_occurrence = kNone;
  std::size_t comma = kNone;       // the last comma before the current occurrence
  std::size_t comma_line = 0;      // the start of that comma's line
  std::size_t next_comma = kNone;  // the first comma behind the current occurrence
  for (std::size_t at = text.find(literal); at != kNone; at = text.find(literal, at + 1)) {
    const std::size_t low = last_occurrence == kNone ? 0 : last_occurrence + 1;
    std::size_t previous_comma = comma;
    for (std::size_t p = at; p > low; --p) {
      if (text[p - 1] == u',') {
        comma = p - 1;
        break;
      }
    }
    last_occurrence = at;
    if (comma == kNone) continue;
    if (comma != previous_comma) {
      const std::size_t floor = previous_comma == kNone ? 0 : previous_comma + 1;
      std::size_t line = previous_comma == kNone ? 0 : comma_line;
      for (std::size_t p = comma; p > floor; --p) {
        if (is_line_break(text[p - 1])) {
          line = p;
          break;
        }
      }
      comma_line = line;
    }
    const std::size_t behind = at + literal.size();
    if (next_comma == kNone || next_comma < behind) next_comma = text.find(u',', behind);
    if (next_comma == kNone) break;  // no later occurrence has a comma behind it either
    const std::size_t end = next_comma + 1;
    if (end < text.size() && !is_line_break(text[end])) continue;
    if (comma_line != start) {
      try_start();
      start = comma_line;
    }
    limit = end;  // never less than before: the comma behind an occurrence only moves on
  }
  try_start();
}

}  // namespace

std::vector<MatchSpan> TRegExp::FindAll(std::u16string_view subject) const {
  const Compiled& c = *m_compiled;
  std::vector<MatchSpan> spans;
  Matcher matcher(c.code, c.jit);
  if (!m_global) {
    MatchSpan span;
    IterationState state;
    if (matcher.Next(subject, state, c.group_count, span)) spans.push_back(span);
    return spans;
  }
  if (m_tuning.prefilter && m_multiline && c.field_literal) {
    FindAroundLiteral(matcher, subject, *c.field_literal, c.group_count, spans);
    return spans;
  }
  const std::size_t split = subject.size() >= m_tuning.parallel_from ? SplitPoint(subject) : 0;
  if (split == 0 || !m_tuning.parallel) {
    FindRest(matcher, subject, IterationState{}, c.group_count, spans);
    return spans;
  }

  // The second half is searched on its own thread from its first line start. The global
  // iteration only depends on where the last match ended, so once the first half's
  // iteration yields a match the second half also found, the two sequences agree from there.
  std::vector<MatchSpan> second;
  std::exception_ptr second_error;
  std::thread worker([&] {
    try {
      Matcher own(c.code, c.jit);
      IterationState state;
      state.offset = split;
      FindRest(own, subject, state, c.group_count, second);
    } catch (...) {
      second_error = std::current_exception();
    }
  });
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{worker};

  IterationState state;
  MatchSpan span;
  while (matcher.Next(subject, state, c.group_count, span)) {
    if (span.start >= split) {
      worker.join();
      // An empty match and a longer one may start at the same place: look at both.
      auto same = std::lower_bound(
          second.begin(), second.end(), span,
          [](const MatchSpan& a, const MatchSpan& b) { return a.start < b.start; });
      while (same != second.end() && same->start == span.start && same->end != span.end) ++same;
      if (same != second.end() && same->start == span.start) {
        // The second half's error lies behind the meeting point, so the plain iteration
        // would have met it too.
        if (second_error) std::rethrow_exception(second_error);
        Reserve(spans, static_cast<std::size_t>(second.end() - same));
        spans.insert(spans.end(), same, second.end());
        return spans;
      }
      // No meeting point (rare): the first half goes on alone.
      Append(spans, span);
      FindRest(matcher, subject, state, c.group_count, spans);
      return spans;
    }
    Append(spans, span);
  }
  return spans;
}

MatchCollection TRegExp::Execute(std::shared_ptr<const std::u16string> subject) {
  if (!m_compiled) Compile();
  std::vector<MatchSpan> spans = FindAll(*subject);
  return MatchCollection(std::move(subject), std::move(spans), m_compiled->group_count);
}

Match MatchCollection::Item(std::size_t index) const {
  const MatchSpan& span = m_spans.at(index);
  const std::u16string_view subject(*m_subject);
  std::u16string_view first;
  if (span.group_start != MatchSpan::kUnset) {
    first = subject.substr(span.group_start, span.group_end - span.group_start);
  }
  return Match(subject.substr(span.start, span.end - span.start), span.start,
               SubMatches(m_group_count, first));
}

}  // namespace tovanel::search
