#include "search/unitsearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tovanel::search {
namespace {

// Against the standard library's find, on texts of few distinct units (so that literals and
// their first and last units occur often, at every place within the eight-unit steps and
// near the ends), from every start.
TEST(UnitSearch, FindsWhatStandardFindFinds) {
  std::mt19937 random(7);
  const std::u16string alphabet = u"アン,ーa";
  const auto make = [&](std::size_t length) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = make(random() % 40);
    const std::u16string literal = make(random() % 5);
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      const std::u16string_view view(text);
      ASSERT_EQ(FindUnits(view, literal, from), view.find(literal, from))
          << round << " from " << from;
      if (!literal.empty()) {
        // Down from every end to `from`, against the loop it stands for.
        std::size_t last = std::u16string_view::npos;
        std::size_t last_of_two = std::u16string_view::npos;
        for (std::size_t high = from; high <= text.size(); ++high) {
          if (high > from && text[high - 1] == literal.front()) last = high - 1;
          if (high > from &&
              (text[high - 1] == literal.front() || text[high - 1] == literal.back()))
            last_of_two = high - 1;
          ASSERT_EQ(FindLastUnit(view, literal.front(), from, high), last) << round;
          ASSERT_EQ(FindLastUnit(view, literal.front(), literal.back(), from, high), last_of_two)
              << round;
        }
      }
    }
  }
}

TEST(UnitSearch, ReadsNothingBeyondTheText) {
  // The view ends before units that would match: a search that read on would find them.
  const std::u16string text = u"アアアアアアアアアアアアアアアアン,";
  const std::u16string_view view(text.data(), text.size() - 2);
  EXPECT_EQ(FindUnits(view, u"ン,"), std::u16string_view::npos);
  EXPECT_EQ(FindUnits(view, u"アン"), std::u16string_view::npos);
  EXPECT_EQ(FindLastUnit(view, u'ン', 0, text.size()), std::u16string_view::npos);
  EXPECT_EQ(FindUnits(std::u16string_view(text), u"ン,"), text.size() - 2);
}

}  // namespace
}  // namespace tovanel::search
