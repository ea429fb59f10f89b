// `RunSearch`: one regular-expression search over the whole dictionary, from the fields of
// the window to the result lines and the status caption. The window, the command-line tool
// and the tests each implement `SearchView`, the run's only way to the outside.
#pragma once

#include "dictionary/bigbuffer.h"
#include "dictionary/errors.h"
#include "search/regexp.h"  // SearchCancelled
#include "search/resultlines.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::search {

// What a search needs of the window, and nothing more.
class SearchView {
 public:
  virtual ~SearchView() = default;

  // Edit1, Edit2, Edit3: the body as typed, the prefix and the suffix.
  virtual std::u16string PatternBody() const = 0;
  virtual std::u16string PatternPrefix() const = 0;
  virtual std::u16string PatternSuffix() const = 0;

  // ComboBox2: the selected index (-1 for none) and the text of the item at an index.
  // Asked anew for every match.
  virtual int FilterIndex() const = 0;
  virtual std::u16string FilterItemText(int index) const = 0;

  // CheckBox1: asked once, after the last match.
  virtual bool SortChecked() const = 0;

  // The status caption; the new text replaces the old one at once.
  virtual void SetCaption(std::u16string_view caption) = 0;

  // Memo1: its whole text becomes these lines, each followed by CR LF; none give "".
  virtual void SetResultLines(ResultLines lines) = 0;

  // Handles every window event already queued, then returns. May start another search.
  virtual void ProcessPendingEvents() = 0;

  // Asked on the searching thread about every 20 ms while the engine runs, between the
  // progress steps: lets the window repaint and notice Esc or a close request. Handles no
  // other input. True cancels the search, which then ends with SearchCancelled.
  virtual bool PollCancel() { return false; }
  // Whether PollCancel may ever say true; when it may not, the engine runs in whole calls,
  // a little faster for searches with a match on most lines.
  virtual bool MayCancel() const { return true; }
  // Whether ProcessPendingEvents may do anything (and the filter change during a run). A
  // view without events (and without cancelling) gets a big result's lines built by two
  // threads, the filter read once.
  virtual bool HandlesEvents() const { return true; }
  // A view that prints its lines once the run is over may take the matches instead of the
  // lines built from them, and make each line as it prints it (WriteResultLineUtf8): that
  // saves building every line first. Asked once the matching is done, and only of a view
  // without events and without cancelling whose result is not sorted.
  virtual bool TakesMatches() const { return false; }
  // The matches whose lines the result holds, in order: those of `kept`, or all of them.
  virtual void SetResultMatches(MatchCollection /*matches*/,
                                std::optional<dictionary::LargeVector<std::size_t>> /*kept*/) {}
};

// The result line of a match, as ResultLines holds it (the match, or its reading in hiragana,
// a space and the match), in UTF-8 at `out`, which has room for MostResultLineBytes; returns
// the end of what was written.
char* WriteResultLineUtf8(const Match& match, char* out);
std::size_t MostResultLineBytes(const Match& match);

// The status captions.
inline constexpr std::u16string_view kCaptionSearching = u"Tovanel search...";
inline constexpr std::u16string_view kCaptionSorting = u"Tovanel sort...";
inline constexpr std::u16string_view kCaptionWaiting = u"Tovanel wait...";
std::u16string ProgressCaption(int percent);           // "Tovanel 37%"
std::u16string FoundCaption(std::size_t match_count);  // "Tovanel 632 items found."

// i of c as a whole percentage, halves to even: (100, 800) ⇒ 12, (300, 800) ⇒ 38.
int ProgressPercent(std::size_t index, std::size_t count);

// An invalid pattern's message for the user, its place counted in characters of what they
// typed, with the engine's own words kept at the end:
//   body "[ア" ⇒ "正規表現の誤り: 入力の 2 文字目「ア」の後: ] がありません
//                (missing terminating ] for character class)"
// Places in the prefix or the suffix are named as such.
std::string PatternErrorMessage(const PatternError& error, std::u16string_view prefix,
                                std::u16string_view typed_body, std::u16string_view suffix);

// Where the time of one run went, in milliseconds (for --stats and the benchmarks).
struct SearchTimings {
  double matching = 0;  // the engine's execution
  double building = 0;  // filter and result lines, progress steps included
  double sorting = 0;
  bool ranked = false;  // sorted by the dictionary's ranks, not by collation
};

// Runs one search over `dictionary_text` (UTF-16). The caption and the result box are
// set whatever happens; an error (an invalid pattern, say) then leaves the run. Re-entrant:
// a search started from ProcessPendingEvents runs to its end inside this one.
void RunSearch(SearchView& view, dictionary::SharedText dictionary_text,
               SearchTimings* timings = nullptr);

}  // namespace tovanel::search
