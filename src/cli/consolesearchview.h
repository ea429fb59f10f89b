// The search's window interface for the console: the fields come from the command line,
// the caption and the result lines are kept for the tool to print once the run is over.
#pragma once

#include "cli/commandline.h"
#include "search/searchrun.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tovanel::cli {

class ConsoleSearchView : public search::SearchView {
 public:
  ConsoleSearchView(const CommandLine& options, std::u16string body);

  std::u16string PatternBody() const override { return m_body; }
  std::u16string PatternPrefix() const override { return m_prefix; }
  std::u16string PatternSuffix() const override { return m_suffix; }
  int FilterIndex() const override { return m_filter_index; }
  std::u16string FilterItemText(int index) const override;
  bool SortChecked() const override { return m_sort; }
  void SetCaption(std::u16string_view caption) override { m_caption = caption; }
  void SetResultLines(search::ResultLines lines) override { m_lines = std::move(lines); }
  // No window, so no events: a console search is never interleaved with anything.
  void ProcessPendingEvents() override {}
  bool HandlesEvents() const override { return false; }
  // UTF-8 lines not sorted are made as they are printed, from the matches.
  bool TakesMatches() const override { return m_utf8; }
  void SetResultMatches(search::MatchCollection matches,
                        std::optional<dictionary::LargeVector<std::size_t>> kept) override {
    m_matches.emplace(std::move(matches));
    m_kept = std::move(kept);
  }
  // True once the --timeout has run out; without one, never.
  bool PollCancel() override;
  bool MayCancel() const override { return m_deadline.has_value(); }

  // Whether the search was given up for the --timeout, and the message that says so.
  bool TimedOut() const { return m_timed_out; }
  std::string TimeoutMessage() const;

  const std::u16string& Caption() const { return m_caption; }
  const search::ResultLines& ResultLines() const { return m_lines; }
  // The matches whose lines the result is, where the search handed them over instead of
  // lines; then those of KeptMatches() (all where it holds nothing).
  const std::optional<search::MatchCollection>& Matches() const { return m_matches; }
  const std::optional<dictionary::LargeVector<std::size_t>>& KeptMatches() const { return m_kept; }

 private:
  std::u16string m_body;
  std::u16string m_prefix;
  std::u16string m_suffix;
  int m_filter_index;
  bool m_sort;
  std::u16string m_caption;
  search::ResultLines m_lines;
  std::optional<search::MatchCollection> m_matches;
  std::optional<dictionary::LargeVector<std::size_t>> m_kept;
  bool m_utf8;
  double m_timeout;
  std::optional<std::chrono::steady_clock::time_point> m_deadline;
  bool m_timed_out = false;
};

}  // namespace tovanel::cli
