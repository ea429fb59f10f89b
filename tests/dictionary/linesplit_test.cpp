#include "dictionary/linesplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel::dictionary {
namespace {

// The block-wise search finds the first unit wherever it lies: in the first or a later block
// of eight, in the tail after the last whole block, at the bounds, or nowhere.
TEST(FindUnit, FindsTheFirstUnitWithinTheBoundsWhereverItLies) {
  for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
    for (std::size_t place = 0; place <= size; ++place) {
      std::u16string text(size, u'ア');
      if (place < size) text[place] = u',';
      if (place + 3 < size) text[place + 3] = u',';  // a later one is not the first
      const std::u16string_view view(text);
      const std::size_t expected = place < size ? place : size;
      EXPECT_EQ(FindUnit(view, u',', 0, size), expected) << size << " " << place;
      // From past it, the later one or nothing; up to it, nothing.
      const std::size_t later = place + 3 < size ? place + 3 : size;
      if (place < size) {
        EXPECT_EQ(FindUnit(view, u',', place + 1, size), later);
      }
      EXPECT_EQ(FindUnit(view, u',', 0, expected), expected);
    }
  }
}

// Every line break form splits alike in UTF-16 and in bytes, across long lines too.
TEST(LineSplitter, SplitsUtf16AsBytes) {
  const std::string bytes =
      "a\r\nbb\rccc\n\rddddddddddddddddddd\r\n\n" + std::string(37, 'e') + "\r" + "f";
  const std::u16string units(bytes.begin(), bytes.end());
  std::vector<std::string> from_bytes;
  std::vector<std::string> from_units;
  std::string_view line;
  std::u16string_view unit_line;
  std::size_t start = 0;
  for (LineSplitter<char> lines(bytes); lines.Next(line, start);) from_bytes.emplace_back(line);
  for (LineSplitter<char16_t> lines(units); lines.Next(unit_line, start);)
    from_units.emplace_back(unit_line.begin(), unit_line.end());
  EXPECT_EQ(from_units, from_bytes);
  EXPECT_EQ(from_bytes, (std::vector<std::string>{"a", "bb", "ccc", "", "ddddddddddddddddddd", "",
                                                  std::string(37, 'e'), "f"}));
}

}  // namespace
}  // namespace tovanel::dictionary
