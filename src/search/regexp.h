// `TRegExp`: the regular-expression engine of every search. Its pattern language is close
// to ECMAScript's; it matches UTF-16 code units, multi-line and case-sensitive, "$" before
// the CR of CR LF and "." matching neither CR nor LF. Callers never see an engine type.
#pragma once

#include "dictionary/bigbuffer.h"
#include "dictionary/errors.h"
#include "dictionary/sharedtext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::search {

// An invalid pattern ("missing terminating ] for character class at offset 3"), or a match
// that ran into a resource limit. A search never returns a silently shortened result.
class RegExpError : public Error {
 public:
  using Error::Error;
};

// A pattern the engine cannot compile: "missing terminating ] for character class at offset
// 3". Offset() counts UTF-16 units of the pattern; Description() says the same in Japanese
// ("] がありません") and EngineText() is the engine's own words without the offset.
class PatternError : public RegExpError {
 public:
  PatternError(std::string description, std::string engine_text, std::size_t offset);
  const std::string& Description() const { return m_description; }
  const std::string& EngineText() const { return m_engine_text; }
  std::size_t Offset() const { return m_offset; }

 private:
  std::string m_description;
  std::string m_engine_text;
  std::size_t m_offset;
};

// A match attempt ran into one of the engine's limits (too much backtracking, too deep a
// recursion) at a start in dictionary line `Line()` (counted from 1):
// "辞書の 12,345 行目でパターンのバックトラックが多すぎます (match limit exceeded)".
class MatchLimitError : public RegExpError {
 public:
  MatchLimitError(std::size_t line, const std::string& engine_text);
  std::size_t Line() const { return m_line; }

 private:
  std::size_t m_line;
};

// A search stopped on request (Esc, a close request, a time limit) before its end; it never
// shows a shortened result.
class SearchCancelled : public Error {
 public:
  SearchCancelled() : Error("検索を中止しました") {}
};

// Where one match lies in the subject; the first group is unset when its start is kUnset.
struct MatchSpan {
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t group_start = kUnset;
  std::size_t group_end = kUnset;
};

// The matches of one search, up to one for each of half a million lines.
using MatchSpans = dictionary::LargeVector<MatchSpan>;

// The captured groups of one match. Only the first group is kept: the search shows it.
class SubMatches {
 public:
  SubMatches(int count, std::u16string_view first) : m_count(count), m_first(first) {}
  // The number of capturing groups of the pattern.
  int Count() const { return m_count; }
  // The text of the first group; a group that took no part in the match gives "".
  std::u16string_view First() const { return m_first; }

 private:
  int m_count;
  std::u16string_view m_first;
};

class Match {
 public:
  Match(std::u16string_view value, std::size_t first_index, SubMatches sub_matches)
      : m_value(value), m_first_index(first_index), m_sub_matches(sub_matches) {}
  std::u16string_view Value() const { return m_value; }
  std::size_t FirstIndex() const { return m_first_index; }
  std::size_t Length() const { return m_value.size(); }
  const SubMatches& SubMatchesOf() const { return m_sub_matches; }

 private:
  std::u16string_view m_value;
  std::size_t m_first_index;
  SubMatches m_sub_matches;
};

// Every match of one execution, in text order. It keeps the subject alive, so its matches
// stay valid after the engine that made them is gone.
class MatchCollection {
 public:
  MatchCollection(dictionary::SharedText subject, MatchSpans spans, int group_count)
      : m_subject(std::move(subject)), m_spans(std::move(spans)), m_group_count(group_count) {}
  std::size_t Count() const { return m_spans.size(); }
  Match Item(std::size_t index) const;
  const MatchSpans& Spans() const { return m_spans; }
  int GroupCount() const { return m_group_count; }

 private:
  dictionary::SharedText m_subject;
  MatchSpans m_spans;
  int m_group_count;
};

class TRegExp {
 public:
  TRegExp();
  ~TRegExp();
  TRegExp(const TRegExp&) = delete;
  TRegExp& operator=(const TRegExp&) = delete;

  const std::u16string& Pattern() const { return m_pattern; }
  void SetPattern(std::u16string_view pattern);
  bool Global() const { return m_global; }
  void SetGlobal(bool global);
  bool Multiline() const { return m_multiline; }
  void SetMultiline(bool multiline);

  // Asked on the executing thread about every 20 ms while an execution runs; true stops it.
  using CancelPoll = std::function<bool()>;

  // Runs the pattern over the subject: every match when Global, else the first.
  // Throws RegExpError for an invalid pattern, MatchLimitError for a match that hits a
  // resource limit, SearchCancelled when `cancel` said so. A pattern with "\G" or a
  // backtracking verb such as "(*SKIP)" runs in whole calls, which a cancel cannot cut.
  MatchCollection Execute(dictionary::SharedText subject, const CancelPoll& cancel = {});

  // How an execution may go faster or stop sooner; every setting gives the same matches.
  struct Tuning {
    bool prefilter = true;                // look only around a literal every match must hold
    bool parallel = true;                 // search the second half on another thread
    std::size_t parallel_from = 1 << 20;  // the least subject length, in code units, for that
    // The most start positions one engine call may try, so that a cancel is noticed between
    // calls; 0: no bound (a running call then cannot be stopped).
    std::size_t piece = 8192;
  };
  void SetTuning(const Tuning& tuning) { m_tuning = tuning; }

 private:
  friend class Matcher;  // one thread's matching state, in regexp.cpp
  struct Compiled;
  void Compile();
  MatchSpans FindAll(std::u16string_view subject, const CancelPoll& cancel) const;

  std::u16string m_pattern;
  bool m_global = false;
  bool m_multiline = false;
  Tuning m_tuning;
  std::unique_ptr<Compiled> m_compiled;  // for the current pattern and flags, made on demand
};

}  // namespace tovanel::search
