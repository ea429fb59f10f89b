#include "search/quicksearch.h"

#include <gtest/gtest.h>

namespace tovanel::search {
namespace {

std::u16string Any(int copies) {
  std::u16string out;
  for (int i = 0; i < copies; ++i) out += u"[^,]";
  return out;
}

TEST(QuickSearchBody, BuildsTheBodyOfEachMode) {
  struct Case {
    std::u16string_view word;
    int mode;
    std::u16string body;
  };
  const Case cases[] = {
      {u"そう", 0, u"そう[^,]*?"},
      {u"ん", 1, u"[^,]*?ん"},
      {u"ん", 2, u"[^,]*?ん[^,]*?"},
      {u"か", 3, u"か" + Any(1)},
      {u"かな", 3, u"かな"},  // L = N: the word alone
      {u"かな", 4, u"かな" + Any(1)},
      {u"そうめん", 3, u"そうめん"},  // L > N: no copies either
      {u"ん", 9, u"ん" + Any(7)},     // last begins-with mode, N = 8
      {u"ん", 10, Any(1) + u"ん"},    // first ends-with mode, N = 2
      {u"ん", 16, Any(7) + u"ん"},
      {u"そうめん", 10, u"そうめん"},
      // A vowel letter and "." count one character each.
      {u"OUEん", 12, u"OUEん"},
      {u"OUEん", 16, Any(4) + u"OUEん"},
      {u"O.Oん", 13, Any(1) + u"O.Oん"},
      // Characters, not Shift-JIS bytes: full-width and half-width both count one.
      {u"かなた", 5, u"かなた" + Any(1)},
      {u"ｶﾅ", 4, u"ｶﾅ" + Any(1)},
      // Regular-expression syntax is used as typed and counts like any character.
      {u"[ア", 5, u"[ア" + Any(2)},
      // UTF-16 code units: a character outside the BMP counts two.
      {u"𠮷", 4, u"𠮷" + Any(1)},
  };
  for (const Case& c : cases) {
    const std::optional<std::u16string> body = QuickSearchBody(c.word, c.mode);
    ASSERT_TRUE(body.has_value()) << c.mode;
    EXPECT_EQ(*body, c.body) << "mode " << c.mode;
  }
}

TEST(QuickSearchBody, EmptyWordOrModeOutsideRangeGivesNothing) {
  for (int mode = -1; mode <= kQuickSearchModeCount; ++mode) {
    EXPECT_FALSE(QuickSearchBody(u"", mode).has_value()) << mode;
  }
  for (const int mode : {-1, kQuickSearchModeCount, 1000}) {
    EXPECT_FALSE(QuickSearchBody(u"ん", mode).has_value()) << mode;
  }
}

}  // namespace
}  // namespace tovanel::search
