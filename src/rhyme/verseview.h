// The coloured verse as one description, for the views that show it outside the sheet's
// editor: each line's letter (and repeat sign), its mora count, its end rhyme's vowels and its
// text in runs marked by rhyme; and that description as a self-contained HTML page, which
// `tovanel-cli verse --format html` writes and the lyric sheet exports as PDF.
#pragma once

#include "rhyme/verse.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {

// A run of a line's text written alike.
struct StyledRun {
  std::u16string text;
  int end_colour = -1;       // the end rhyme's colour (its group's number among end groups)
  int internal_colour = -1;  // the internal rhyme's colour (among internal groups)
  bool unread = false;       // written, but no sound was read for it
};

struct ViewLine {
  std::string letter;  // "A", "" for a line without sound
  int repeat_of = -1;  // the line it repeats (0-based), -1 for none
  std::size_t morae = 0;
  std::string rhyme;  // the end rhyme's vowels, "a a e N"; "" for none
  int end_colour = -1;
  std::vector<StyledRun> runs;
};

struct VerseView {
  std::vector<ViewLine> lines;
  std::size_t end_groups = 0;
  std::vector<std::string> internal_keys;  // "a a e N", one per internal group
};

VerseView DescribeVerse(const VerseAnalysis& verse);

// The colours of the views, for print on white: "#rrggbb".
std::string EndColour(int colour);
std::string InternalColour(int colour);

// A key with its letters apart, as views show it: "aaeN" ⇒ "a a e N".
std::string Spaced(std::string_view key);

// A complete HTML page (UTF-8, its style inline) with `title` as its title and heading.
std::string VerseHtml(const VerseView& view, std::string_view title);

}  // namespace tovanel::rhyme
