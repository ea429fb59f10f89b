/*
 * Checks the conversion between hiragana and katakana in both directions: the letters that have a
 * partner change, and everything else comes through untouched.
 */
#include "search/kana.h"

#include <gtest/gtest.h>

namespace tovanel::search {
namespace {

TEST(Kana, ConvertsEachOfThe83PairsBothWays) {
  for (char16_t h = u'ぁ'; h <= u'ん'; ++h) {
    // Both blocks list these letters in the same order, so one constant distance links each pair:
    // あ U+3042 and ア U+30A2 are 0x60 apart, as are ぁ and ァ.
    const char16_t k = static_cast<char16_t>(h + (u'ァ' - u'ぁ'));
    EXPECT_EQ(ToKatakana(std::u16string(1, h)), std::u16string(1, k));
    EXPECT_EQ(ToHiragana(std::u16string(1, k)), std::u16string(1, h));
  }
  // Exactly those 83 letters of the hiragana block change; ゔ, ゕ, ゖ and the signs do not.
  int changed = 0;
  for (char16_t c = u'\u3040'; c <= u'\u309F'; ++c) {
    if (ToKatakana(std::u16string(1, c)) != std::u16string(1, c)) ++changed;
  }
  // The loop above already showed 83 letters changing, so a total of 83 proves that nothing else
  // in the block does.
  EXPECT_EQ(changed, 83);
}

TEST(Kana, ExamplesAndEverythingElseUnchanged) {
  struct Case {
    std::u16string in, katakana, hiragana;
  };
  const Case cases[] = {
      {u"そうめん", u"ソウメン", u"そうめん"},
      {u"ソウメン", u"ソウメン", u"そうめん"},
      {u"東京タワー", u"東京タワー", u"東京たわー"},
      {u"[おこごそぞとどのほぼぽもよろを][^,]*?ん", u"[オコゴソゾトドノホボポモヨロヲ][^,]*?ン",
       u"[おこごそぞとどのほぼぽもよろを][^,]*?ん"},
      {u"っゃゎゐゑを", u"ッャヮヰヱヲ", u"っゃゎゐゑを"},
      // Signs without a Shift-JIS partner stay as they are.
      {u"ヴヵヶゝゞヽヾ゛゜ｱｶﾞ", u"ヴヵヶゝゞヽヾ゛゜ｱｶﾞ", u"ヴヵヶゝゞヽヾ゛゜ｱｶﾞ"},
      {u"ＡＢ１２abc", u"ＡＢ１２abc", u"ＡＢ１２abc"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToKatakana(c.in), c.katakana);
    EXPECT_EQ(ToHiragana(c.in), c.hiragana);
  }
}

TEST(Kana, LongInputConvertsInFull) {
  std::u16string long_text;
  for (int i = 0; i < 1000; ++i) long_text += u"あ";
  const std::u16string converted = ToKatakana(long_text);
  EXPECT_EQ(converted.size(), 1000u);
  // The size alone would not show a tail left unconverted; npos means that every character is ア.
  EXPECT_EQ(converted.find_first_not_of(u'ア'), std::u16string::npos);
}

}  // namespace
}  // namespace tovanel::search
