#include "search/resultlines.h"

#include "../support/sanitizers.h"
#include "linesof.h"

#include "dictionary/bigbuffer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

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

// Lines taken in from another result (its text kept where it is) read as if added here,
// through everything that reads lines: a copy, a move, a reorder, the joined text, and lines
// added after them.
TEST(ResultLines, TakenLinesReadAsIfAddedHere) {
  ResultLines first;
  first.Add(u"一");
  first.AddWithReading(u"ニ", u"二,");
  first.Add(u"");
  ResultLines second;
  second.Add(u"");  // an empty line right where the first text ends
  second.AddWithReading(u"サン", u"三,\r");
  first.TakeLines(std::move(second));
  EXPECT_EQ(second.Count(), 0u);
  first.Add(u"四");
  const std::vector<std::u16string> expected = {u"一", u"に 二,", u"", u"", u"さん 三,\r", u"四"};
  EXPECT_EQ(LinesOf(first), expected);
  EXPECT_TRUE(first.HoldsLineBreaks());
  EXPECT_EQ(first.JoinedText(), u"一\r\nに 二,\r\n\r\n\r\nさん 三,\r\r\n四\r\n");
  const ResultLines copy = first;
  EXPECT_EQ(LinesOf(copy), expected);
  ResultLines moved;
  moved = ResultLines(first);
  EXPECT_EQ(LinesOf(moved), expected);
  moved.Reorder({5, 4, 3, 2, 1, 0});
  EXPECT_EQ(LinesOf(moved), std::vector<std::u16string>(expected.rbegin(), expected.rend()));
  // A result that took lines in already copies the next it takes, and loses none.
  ResultLines third;
  third.Add(u"五");
  first.TakeLines(std::move(third));
  EXPECT_EQ(first.Count(), 7u);
  EXPECT_EQ(first.Line(6), u"五");
  EXPECT_EQ(first.Line(4), u"さん 三,\r");
}

// Bytes the heap and the large buffers have handed out and not had back.
std::size_t BytesInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd + dictionary::LargeBytesInUse();
}

// A result replaced by another (an empty one at the start of each search) lets go of its
// text at once, and a reserved text is written in place: the window then never holds two
// results of every line.
TEST(ResultLines, ReplacedResultLetsGoOfItsText) {
  if (testing_support::kSanitizedAllocator) GTEST_SKIP() << "the sanitizer's allocator";
  constexpr std::size_t kLines = 200000;
  const std::u16string line(40, u'ア');
  const std::size_t before = BytesInUse();
  ResultLines lines;
  lines.Reserve(kLines, kLines * line.size());
  const std::size_t reserved = BytesInUse();
  for (std::size_t i = 0; i < kLines; ++i) lines.Add(line);
  EXPECT_EQ(BytesInUse(), reserved);  // nothing moved or grown
  EXPECT_GE(reserved - before, kLines * line.size() * sizeof(char16_t));
  lines = ResultLines();
  EXPECT_LT(BytesInUse() - before, std::size_t{1} << 20);
  EXPECT_EQ(lines.Count(), 0u);
}

}  // namespace
}  // namespace tovanel::search
