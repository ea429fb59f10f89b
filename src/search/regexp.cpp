#define PCRE2_CODE_UNIT_WIDTH 16
#include "search/regexp.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "dictionary/linesplit.h"
#include "dictionary/worker.h"
#include "search/patternanalysis.h"
#include "search/unitsearch.h"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <mutex>  // also std::call_once
#include <optional>
#include <stop_token>

namespace tovanel::search {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for any ordinary pattern over the whole dictionary; memory is taken only as used.
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 64 * 1024 * 1024;

// The engine's own limit per start position, and how it grows with the longest line: one
// attempt may take kMatchLimit steps, or kStepsPerUnit steps per code unit of the longest
// line of the subject when that is more. So a single 10 MB line lets the default prefix
// walk it (or a normal pattern fail on it) without failing the search, while a pattern
// that backtracks exponentially still meets a limit.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr std::size_t kStepsPerUnit = 16;

// Pacing: a piece of engine calls should take between these, and the cancel poll is asked
// this often.
constexpr auto kFastPiece = std::chrono::milliseconds(2);
constexpr auto kSlowPiece = std::chrono::milliseconds(8);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr std::size_t kFirstPiece = 1024;
// What one engine call costs beside the start positions it tries, in the same units.
constexpr std::size_t kCallWeight = 64;

std::string ErrorText(int code) {
  PCRE2_UCHAR16 buffer[256];
  const int n = pcre2_get_error_message(code, buffer, 256);
  if (n < 0) return "regular expression error " + std::to_string(code);
  return dictionary::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)));
}

// The engine's compile errors in Japanese; the rarer ones share a general description.
std::string DescriptionOf(int code) {
  switch (code) {
    case PCRE2_ERROR_END_BACKSLASH:
      return "\\ で終わっています";
    case PCRE2_ERROR_UNKNOWN_ESCAPE:
    case PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE:
      return "使えない \\ の組み合わせがあります";
    case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
      return "{ } の中の回数の大小が逆です";
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
      return "{ } の中の回数が大きすぎます";
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
      return "] がありません";
    case PCRE2_ERROR_CLASS_RANGE_ORDER:
      return "[ ] の中の範囲の前後が逆です";
    case PCRE2_ERROR_QUANTIFIER_INVALID:
      return "繰り返しの記号の前に繰り返す文字がありません";
    case PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY:
    case PCRE2_ERROR_UNRECOGNIZED_AFTER_QUERY_P:
      return "(? の後に使えない文字があります";
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
      return ") がありません";
    case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
      return "対応する ( のない ) があります";
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
      return "後読みの長さが一定ではありません";
    case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE:
      return "存在しないグループを参照しています";
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
      return "パターンが大きすぎます";
    default:
      return "パターンの書き方に誤りがあります";
  }
}

bool IsLimitError(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// 12345 ⇒ "12,345"
std::string WithThousands(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The line, counted from 1, that holds `position`; CR LF, a lone CR and a lone LF each end
// a line.
std::size_t LineNumberAt(std::u16string_view subject, std::size_t position) {
  std::size_t line = 1;
  const std::size_t end = std::min(position, subject.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (subject[i] == u'\n' ||
        (subject[i] == u'\r' && (i + 1 >= subject.size() || subject[i + 1] != u'\n'))) {
      ++line;
    }
  }
  return line;
}

std::size_t LongestLine(std::u16string_view subject) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = subject.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) return std::max(longest, subject.size() - start);
    longest = std::max(longest, end - start);
    start = end + 1;
  }
}

// Whether one engine call from an offset finds what a row of calls over consecutive pieces
// finds. Not so for "\G" (which holds at the call's start only) and the backtracking verbs
// "(*COMMIT)", "(*SKIP)" ... (which end or move a whole call): such patterns run in one call.
bool CanSearchInPieces(std::u16string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == u'\\') {
      if (pattern[i + 1] == u'G') return false;
      ++i;
    } else if (pattern[i] == u'(' && pattern[i + 1] == u'*') {
      return false;
    }
  }
  return true;
}

// Where a global iteration stands: the next search starts at `offset`, and must not give an
// empty match there when the last match was empty.
struct IterationState {
  std::size_t offset = 0;
  bool not_empty_at_start = false;
};

// Thrown on the second-half thread when the execution no longer needs it.
struct Stopped {};

// Paces one thread's engine calls: how many start positions the next call may try (more
// while calls are quick, fewer while they are slow), and between calls the checks for a
// stop: the thread's stop request, and about every 20 ms the cancel poll.
class Pacer {
 public:
  // Idle (no checks at all) when there are no pieces to size and nothing that could stop.
  Pacer(std::size_t most, bool pieces, const TRegExp::CancelPoll* cancel, std::stop_token stop)
      : m_most(std::max<std::size_t>(most, 1)),
        m_piece(std::min(m_most, kFirstPiece)),
        m_cancel(cancel != nullptr && *cancel ? cancel : nullptr),
        m_stop(std::move(stop)),
        m_active(pieces || m_cancel != nullptr || m_stop.stop_possible()) {}

  std::size_t Piece() const { return m_piece; }

  // After an engine call that tried `positions` start positions.
  void Done(std::size_t positions) {
    if (!m_active) return;
    m_work += positions + kCallWeight;
    if (m_work >= m_piece) [[unlikely]]
      Check();
  }

  // Between waits for the other thread.
  void Idle() { Poll(Clock::now()); }

 private:
  [[gnu::noinline]] void Check() {
    const Clock::time_point now = Clock::now();
    const Clock::duration spent = now - m_last_check;
    m_last_check = now;
    m_work = 0;
    if (spent > kSlowPiece) {
      m_piece = std::max<std::size_t>(m_piece / 2, 1);
    } else if (spent < kFastPiece) {
      m_piece = std::min(m_most, 2 * m_piece);
    }
    Poll(now);
  }

  void Poll(Clock::time_point now) {
    if (m_stop.stop_requested()) throw Stopped{};
    if (m_cancel == nullptr || now - m_last_poll < kPollInterval) return;
    m_last_poll = now;
    if ((*m_cancel)()) throw SearchCancelled();
  }

  std::size_t m_most;
  std::size_t m_piece;
  std::size_t m_work = 0;
  const TRegExp::CancelPoll* m_cancel;
  std::stop_token m_stop;
  bool m_active;
  Clock::time_point m_last_check = Clock::now();
  Clock::time_point m_last_poll = m_last_check;
};

// Compiles `pattern` with the options every search uses and `extra`; nothing when invalid.
pcre2_code* CompileCode(std::u16string_view pattern, uint32_t extra, int& error_code,
                        PCRE2_SIZE& error_offset) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw std::bad_alloc();
  // "$" before the CR of CR LF; "." matches neither CR nor LF.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  // The component's grammar is ECMAScript's: \uHHHH, "[]" and "[^]", unset back-references
  // matching empty. No UTF mode: like the component, the engine matches UTF-16 code units.
  const uint32_t options =
      PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | extra;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.data()), pattern.size(),
                                   options, &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  // Without the JIT the interpreter runs the same pattern, only slower.
  if (code != nullptr) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace

// The pattern compiled as it runs in whole calls, and once more for offset limits, which
// searching in pieces needs and the JIT runs slower (by a quarter for a pattern with a match
// on every line); that one is made when first needed, by whichever thread needs it.
struct TRegExp::Compiled {
  std::u16string pattern;
  uint32_t options = 0;  // beside the ones every search uses
  pcre2_code* code = nullptr;
  int group_count = 0;
  bool pieces = false;                          // see CanSearchInPieces
  std::optional<std::u16string> field_literal;  // see RequiredFieldLiteral

  // Nothing for a pattern that must run in whole calls.
  const pcre2_code* Limited() const {
    if (!pieces) return nullptr;
    std::call_once(m_limited_once, [this] {
      int error_code = 0;
      PCRE2_SIZE error_offset = 0;
      m_limited = CompileCode(pattern, options | PCRE2_USE_OFFSET_LIMIT, error_code, error_offset);
    });
    return m_limited;
  }

  ~Compiled() {
    pcre2_code_free(code);
    pcre2_code_free(m_limited);
  }

 private:
  mutable std::once_flag m_limited_once;
  mutable pcre2_code* m_limited = nullptr;
};

PatternError::PatternError(std::string description, std::string engine_text, std::size_t offset)
    : RegExpError(engine_text + " at offset " + std::to_string(offset)),
      m_description(std::move(description)),
      m_engine_text(std::move(engine_text)),
      m_offset(offset) {}

MatchLimitError::MatchLimitError(std::size_t line, const std::string& engine_text)
    : RegExpError("辞書の " + WithThousands(line) +
                  " 行目でパターンのバックトラックが多すぎます (" + engine_text + ")"),
      m_line(line) {}

// One thread's matching state: match data and a JIT stack of its own.
class Matcher {
 public:
  // `whole` is the entire subject (the lines the limits and messages speak of); `pieces`
  // whether calls try at most the pacer's piece of start positions each, where the pattern
  // allows it.
  Matcher(const TRegExp::Compiled& compiled, bool pieces, std::u16string_view whole, Pacer& pacer)
      : m_compiled(compiled), m_code(compiled.code), m_whole(whole), m_pacer(pacer) {
    if (pieces && compiled.Limited() != nullptr) {
      m_code = compiled.Limited();
      m_pieces = true;
    }
    m_match_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    m_match_context = pcre2_match_context_create(nullptr);
    if (m_match_context != nullptr) {
      m_jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (m_jit_stack != nullptr) pcre2_jit_stack_assign(m_match_context, nullptr, m_jit_stack);
    }
    if (m_match_data == nullptr || m_match_context == nullptr || m_jit_stack == nullptr) {
      Free();
      throw std::bad_alloc();
    }
    pcre2_set_match_limit(m_match_context, kMatchLimit);
  }
  ~Matcher() { Free(); }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The next match of a global iteration from `state`, which then moves behind it.
  // False when there is none; throws when the engine gives up or the pacer stops it.
  bool Next(std::u16string_view subject, IterationState& state, int group_count, MatchSpan& span) {
    if (m_pieces) return NextInPieces(subject, state, group_count, span);
    const uint32_t options = state.not_empty_at_start ? PCRE2_NOTEMPTY_ATSTART : 0;
    const int rc = Match(subject, state.offset, options);
    if (rc == PCRE2_ERROR_NOMATCH) {
      m_pacer.Done(subject.size() - std::min(state.offset, subject.size()));
      return false;
    }
    if (rc < 0) Fail(rc, subject, state.offset, options, PCRE2_UNSET);
    Take(state, group_count, span);
    return true;
  }

 private:
  // Next, trying at most a piece of start positions per call.
  bool NextInPieces(std::u16string_view subject, IterationState& state, int group_count,
                    MatchSpan& span) {
    std::size_t offset = state.offset;
    uint32_t options = state.not_empty_at_start ? PCRE2_NOTEMPTY_ATSTART : 0;
    for (;;) {
      PCRE2_SIZE limit = offset + m_pacer.Piece();
      // Inside one call the engine never starts between the CR and the LF of a line
      // break; so no piece starts there (after a limit on the CR), and none ends on
      // that LF either (the JIT may start at a limit that lies there).
      while (limit + 1 < subject.size() &&
             ((subject[limit] == u'\r' && subject[limit + 1] == u'\n') ||
              (subject[limit] == u'\n' && subject[limit - 1] == u'\r'))) {
        ++limit;
      }
      if (limit + 1 >= subject.size()) limit = PCRE2_UNSET;
      pcre2_set_offset_limit(m_match_context, limit);
      const int rc = Match(subject, offset, options);
      if (rc == PCRE2_ERROR_NOMATCH) {
        if (limit == PCRE2_UNSET) {
          m_pacer.Done(subject.size() - std::min(offset, subject.size()));
          return false;
        }
        m_pacer.Done(limit + 1 - offset);
        offset = limit + 1;
        options = 0;  // only the first start position may not give an empty match
        continue;
      }
      if (rc < 0) Fail(rc, subject, offset, options, limit);
      Take(state, group_count, span);
      return true;
    }
  }

  // The match just found becomes `span`, and `state` moves behind it.
  void Take(IterationState& state, int group_count, MatchSpan& span) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_match_data);
    span = MatchSpan{};
    span.start = ovector[0];
    span.end = ovector[1];
    if (span.end < span.start) throw RegExpError("match ends before it starts (\\K)");
    if (group_count > 0 && ovector[2] != PCRE2_UNSET) {
      span.group_start = ovector[2];
      span.group_end = ovector[3];
    }
    m_pacer.Done(span.start > state.offset ? span.start - state.offset : 0);
    // After an empty match, look for a non-empty one at the same place before moving on;
    // the engine itself never starts a match between the CR and LF of a line break.
    state.offset = span.end;
    state.not_empty_at_start = span.start == span.end;
  }

  [[noreturn]] void Fail(int rc, std::u16string_view subject, std::size_t offset, uint32_t options,
                         PCRE2_SIZE limit) {
    if (IsLimitError(rc)) ThrowLimitError(rc, subject, offset, options, limit);
    throw RegExpError(ErrorText(rc));
  }

  // One engine call; a match limit hit under the plain limit is tried again once under the
  // limit for the longest line (see kStepsPerUnit), which gives what that limit would have
  // given from the start.
  int Match(std::u16string_view subject, std::size_t offset, uint32_t options) {
    int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR16>(subject.data()), subject.size(),
                         offset, options, m_match_data, m_match_context);
    if (rc == PCRE2_ERROR_MATCHLIMIT && !m_limit_grown) {
      m_limit_grown = true;
      const std::size_t grown = kStepsPerUnit * LongestLine(m_whole);
      if (grown > kMatchLimit) {
        pcre2_set_match_limit(m_match_context,
                              static_cast<uint32_t>(std::min<std::size_t>(grown, UINT32_MAX)));
        rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR16>(subject.data()), subject.size(),
                         offset, options, m_match_data, m_match_context);
      }
    }
    return rc;
  }

  // The call from `offset` tried its start positions in order, found no match and gave up at
  // one of them; halving the offset limit finds which, so the message can name its line.
  [[noreturn]] void ThrowLimitError(int rc, std::u16string_view subject, std::size_t offset,
                                    uint32_t options, PCRE2_SIZE limit) {
    std::size_t low = offset;
    std::size_t high = limit == PCRE2_UNSET ? subject.size() : limit;
    if (m_compiled.Limited() != nullptr) m_code = m_compiled.Limited();
    while (m_code == m_compiled.Limited() && low < high) {
      const std::size_t middle = low + (high - low) / 2;
      pcre2_set_offset_limit(m_match_context, middle);
      if (IsLimitError(Match(subject, offset, options))) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    throw MatchLimitError(LineNumberAt(m_whole, low), ErrorText(rc));
  }

  void Free() {
    pcre2_jit_stack_free(m_jit_stack);
    pcre2_match_context_free(m_match_context);
    pcre2_match_data_free(m_match_data);
  }

  const TRegExp::Compiled& m_compiled;
  const pcre2_code* m_code;
  bool m_pieces = false;
  std::u16string_view m_whole;
  Pacer& m_pacer;
  bool m_limit_grown = false;
  pcre2_match_data* m_match_data = nullptr;
  pcre2_match_context* m_match_context = nullptr;
  pcre2_jit_stack* m_jit_stack = nullptr;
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
  compiled->pattern = m_pattern;
  compiled->options = m_multiline ? PCRE2_MULTILINE : 0;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled->code = CompileCode(m_pattern, compiled->options, error_code, error_offset);
  if (compiled->code == nullptr) {
    throw PatternError(DescriptionOf(error_code), ErrorText(error_code), error_offset);
  }
  uint32_t capture_count = 0;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  compiled->group_count = static_cast<int>(capture_count);
  compiled->pieces = CanSearchInPieces(m_pattern);
  compiled->field_literal = RequiredFieldLiteral(m_pattern);
  m_compiled = std::move(compiled);
}

namespace {

// Room for `extra` more spans: a match list can hold half a million spans.
void Reserve(MatchSpans& spans, std::size_t extra) {
  if (spans.size() + extra <= spans.capacity()) return;
  spans.reserve(std::max(2 * spans.capacity(), spans.size() + extra) + 1024);
}

void Append(MatchSpans& spans, const MatchSpan& span) {
  Reserve(spans, 1);
  spans.push_back(span);
}

// Every match from `state` to the end of the subject.
void FindRest(Matcher& matcher, std::u16string_view subject, IterationState state, int group_count,
              MatchSpans& spans) {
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
//
// A half of the text: only occurrences in [from, to), where `from` is a line start and no
// match may end behind `to`. False (with `spans` unfinished) where the half is not on its
// own what the whole walk would find there: a match that would begin before `from` or end
// behind `to`, which only a line that lacks commas or a body that crosses lines can make.
bool FindAroundLiteral(Matcher& matcher, std::u16string_view text, std::u16string_view literal,
                       int group_count, MatchSpans& spans, std::size_t from = 0,
                       std::size_t to = std::u16string_view::npos) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  auto is_line_break = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  auto ends_line = [&](std::size_t comma) {
    return comma + 1 >= text.size() || is_line_break(text[comma + 1]);
  };
  auto comma_from = [&](std::size_t from_here) {
    const std::size_t found = dictionary::FindUnit(text, u',', from_here, text.size());
    return found == text.size() ? kNone : found;
  };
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
  std::size_t comma_line = from;   // the start of that comma's line
  std::size_t next_comma = kNone;  // the first comma behind the current occurrence
  for (std::size_t at = FindUnits(text, literal, from); at != kNone && at < to;
       at = FindUnits(text, literal, at + 1)) {
    const std::size_t low = last_occurrence == kNone ? from : last_occurrence + 1;
    std::size_t previous_comma = comma;
    if (const std::size_t found = FindLastUnit(text, u',', low, at); found != kNone) comma = found;
    last_occurrence = at;
    const std::size_t behind = at + literal.size();
    if (comma == kNone) {
      // The whole walk would look for the comma before `from` too.
      if (from == 0) continue;
      const std::size_t after = comma_from(behind);
      if (after != kNone && ends_line(after)) return false;
      continue;
    }
    if (comma != previous_comma) {
      const std::size_t floor = previous_comma == kNone ? from : previous_comma + 1;
      std::size_t line = previous_comma == kNone ? from : comma_line;
      if (const std::size_t found = FindLastUnit(text, u'\r', u'\n', floor, comma); found != kNone)
        line = found + 1;
      comma_line = line;
    }
    if (next_comma == kNone || next_comma < behind) next_comma = comma_from(behind);
    if (next_comma == kNone || next_comma >= to) {
      if (to != kNone) return false;
      break;  // no later occurrence has a comma behind it either
    }
    const std::size_t end = next_comma + 1;
    if (!ends_line(next_comma)) continue;
    if (comma_line != start) {
      try_start();
      start = comma_line;
    }
    limit = end;  // never less than before: the comma behind an occurrence only moves on
  }
  try_start();
  return true;
}

}  // namespace

MatchSpans TRegExp::FindAll(std::u16string_view subject, const CancelPoll& cancel) const {
  const Compiled& c = *m_compiled;
  // Pieces only when someone may cancel: they cost a little speed (see Compiled).
  const bool pieces = cancel && m_tuning.piece > 0;
  // Without pieces the pacer still decides how often to look at the clock.
  const std::size_t most = m_tuning.piece > 0 ? m_tuning.piece : Tuning{}.piece;
  MatchSpans spans;
  Pacer pacer(most, pieces, &cancel, {});
  Matcher matcher(c, pieces, subject, pacer);
  if (!m_global) {
    MatchSpan span;
    IterationState state;
    if (matcher.Next(subject, state, c.group_count, span)) spans.push_back(span);
    return spans;
  }
  const std::size_t split = subject.size() >= m_tuning.parallel_from ? SplitPoint(subject) : 0;
  if (m_tuning.prefilter && m_multiline && c.field_literal) {
    const std::u16string_view literal = *c.field_literal;
    if (split != 0 && m_tuning.parallel) {
      // The halves on two threads; where either half cannot stand on its own (see
      // FindAroundLiteral), the whole walk on this one.
      MatchSpans second;
      bool second_alone = false;
      dictionary::Worker worker([&](std::stop_token stop) {
        try {
          Pacer own_pacer(most, pieces, nullptr, std::move(stop));
          Matcher own(c, pieces, subject, own_pacer);
          second_alone = FindAroundLiteral(own, subject, literal, c.group_count, second, split);
        } catch (const Stopped&) {
          // The first half no longer needs this half.
        }
      });
      const bool first_alone =
          FindAroundLiteral(matcher, subject, literal, c.group_count, spans, 0, split);
      while (!worker.WaitFor(kPollInterval)) pacer.Idle();
      if (first_alone && second_alone) {
        worker.Join();  // what the second half threw, as the whole walk would meet it
        Reserve(spans, second.size());
        spans.insert(spans.end(), second.begin(), second.end());
        return spans;
      }
      spans.clear();
    }
    FindAroundLiteral(matcher, subject, literal, c.group_count, spans);
    return spans;
  }
  if (split == 0 || !m_tuning.parallel) {
    FindRest(matcher, subject, IterationState{}, c.group_count, spans);
    return spans;
  }

  // The second half is searched on its own thread from its first line start. A global
  // iteration's next call depends only on where the last match ended and whether it was
  // empty; so once the first half's iteration yields a match with the same start and end as
  // one the second half found, both go on with the same calls. The first half keeps its own
  // match there (its groups are the plain iteration's: with "\K" or a group that may be
  // unset the second half's can differ) and takes the second half's matches after it.
  MatchSpans second;
  dictionary::Worker worker([&](std::stop_token stop) {
    try {
      Pacer own_pacer(most, pieces, nullptr, std::move(stop));
      Matcher own(c, pieces, subject, own_pacer);
      IterationState state;
      state.offset = split;
      FindRest(own, subject, state, c.group_count, second);
    } catch (const Stopped&) {
      // The first half no longer needs this half.
    }
  });

  IterationState state;
  MatchSpan span;
  while (matcher.Next(subject, state, c.group_count, span)) {
    Append(spans, span);
    if (span.start < split) continue;
    // Wait for the second half, asking the cancel poll meanwhile.
    while (!worker.WaitFor(kPollInterval)) pacer.Idle();
    // An empty match and a longer one may start at the same place: look at both.
    auto same =
        std::lower_bound(second.begin(), second.end(), span,
                         [](const MatchSpan& a, const MatchSpan& b) { return a.start < b.start; });
    while (same != second.end() && same->start == span.start && same->end != span.end) ++same;
    if (same == second.end() || same->start != span.start) continue;  // no meeting point yet
    // The second half's error lies behind the meeting point, so the plain iteration would
    // have met it too.
    if (const std::exception_ptr second_error = worker.Error())
      std::rethrow_exception(second_error);
    ++same;
    Reserve(spans, static_cast<std::size_t>(second.end() - same));
    spans.insert(spans.end(), same, second.end());
    return spans;
  }
  return spans;
}

MatchCollection TRegExp::Execute(dictionary::SharedText subject, const CancelPoll& cancel) {
  if (!m_compiled) Compile();
  MatchSpans spans = FindAll(*subject, cancel);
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
