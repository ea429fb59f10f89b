#include "search/resultlines.h"

#include <gtest/gtest.h>

namespace tovanel::search {
namespace {

// Whether some line holds a line break is noted as lines are added, wherever in a line the
// break lies (in the reading or the match, inside or at the tail of a block of four units).
TEST(ResultLines, NotesALineBreakWhereverItLies) {
  const struct {
    std::u16string_view reading;  // empty: a line without a reading
    std::u16string_view match;
    bool breaks;
  } cases[] = {
      {u"", u"素麺,名詞,ソウメン,", false},
      {u"ソウメン", u"素麺,名詞,ソウメン,", false},
      {u"", u"\r", true},
      {u"", u"abcd\n", true},
      {u"", u"abcdefg\r", true},
      {u"ソ\nウ", u"素麺,", true},
      {u"ソウメン", u"素麺,\r\nポケモン,", true},
      {u"", u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        testing::PrintToString(std::u16string(c.reading) + u"|" + std::u16string(c.match)));
    ResultLines lines;
    lines.Add(u"前の行");
    if (c.reading.empty()) {
      lines.Add(c.match);
    } else {
      lines.AddWithReading(c.reading, c.match);
    }
    lines.Add(u"後の行");
    lines.Reorder({2, 0, 1});
    EXPECT_EQ(lines.HoldsLineBreaks(), c.breaks);
  }
}

}  // namespace
}  // namespace tovanel::search
