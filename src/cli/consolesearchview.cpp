/*
 * Carries the command line's search settings to the search and enforces its time limit: the
 * constructor fixes a deadline, and polling during the run compares the clock with it.
 */
#include "cli/consolesearchview.h"

#include "search/partsofspeech.h"

#include <cstdio>
#include <iterator>

namespace tovanel::cli {

ConsoleSearchView::ConsoleSearchView(const CommandLine& options, std::u16string body)
    : m_body(std::move(body)),
      m_prefix(options.prefix),
      m_suffix(options.suffix),
      m_filter_index(options.pos),
      m_sort(options.sort),
      m_utf8(options.encoding == OutputEncoding::kUtf8),
      m_timeout(options.timeout) {
  // The clock starts with the view, just before the search: loading is not counted.
  if (m_timeout > 0) {
    // The cast is required: fractional seconds don't convert implicitly to the clock's integer
    // ticks.
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(m_timeout));
  }
}

// Nothing resets the flag, so TimedOut() still holds after the run.
bool ConsoleSearchView::PollCancel() {
  if (m_deadline && std::chrono::steady_clock::now() >= *m_deadline) m_timed_out = true;
  return m_timed_out;
}

// "検索を中止しました (--timeout 2.5 秒を超えました)"
std::string ConsoleSearchView::TimeoutMessage() const {
  char seconds[32];
  // %g drops trailing zeros: 2.5 gives "2.5", 10 gives "10".
  std::snprintf(seconds, sizeof seconds, "%g", m_timeout);
  return "検索を中止しました (--timeout " + std::string(seconds) + " 秒を超えました)";
}

std::u16string ConsoleSearchView::FilterItemText(int index) const {
  // -1, no selection, yields an empty text, as does an index past the table.
  if (index < 0 || index >= static_cast<int>(std::size(search::kPartsOfSpeech))) return {};
  return std::u16string(search::kPartsOfSpeech[index]);
}

}  // namespace tovanel::cli
