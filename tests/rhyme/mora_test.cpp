#include "rhyme/mora.h"

#include <gtest/gtest.h>

#include <utility>

namespace tovanel::rhyme {
namespace {

// Each rule of the mora split, with the morae spelled out as "text/letter" items.
TEST(SplitMorae, FollowsTheMoraRules) {
  struct Case {
    std::u16string_view text;
    std::u16string morae;  // "キャ/a プ/u" ...; empty when the text has no sound
    const char* key;
  };
  const Case cases[] = {
      // ー repeats the vowel of the mora before it, skipping ン and ッ.
      {u"トーキョー", u"ト/o ー/o キョ/o ー/o", "oooo"},
      {u"ソーメン", u"ソ/o ー/o メ/e ン/N", "ooeN"},
      {u"ラーメン", u"ラ/a ー/a メ/e ン/N", "aaeN"},
      {u"カンー", u"カ/a ン/N ー/a", "aNa"},
      {u"アッー", u"ア/a ッ/Q ー/a", "aQa"},
      // Small kana join the letter before them and give the mora their vowel.
      {u"キャプテン", u"キャ/a プ/u テ/e ン/N", "aueN"},
      {u"チョット", u"チョ/o ッ/Q ト/o", "oQo"},
      {u"ティー", u"ティ/i ー/i", "ii"},
      {u"ファン", u"ファ/a ン/N", "aN"},
      {u"ウォー", u"ウォ/o ー/o", "oo"},
      {u"シュ", u"シュ/u", "u"},
      {u"クヮ", u"クヮ/a", "a"},
      {u"ヴァ", u"ヴァ/a", "a"},
      {u"キャィ", u"キャィ/i", "i"},
      // Anywhere else a small kana is a mora of its own.
      {u"ァ", u"ァ/a", "a"},
      {u"ンャ", u"ン/N ャ/a", "Na"},
      {u"ッョ", u"ッ/Q ョ/o", "Qo"},
      {u"アーィ", u"ア/a ー/a ィ/i", "aai"},
      // The rarer letters.
      {u"ヰヱヲヴ", u"ヰ/i ヱ/e ヲ/o ヴ/u", "ieou"},
      {u"ヵヶ", u"ヵ/a ヶ/e", "ae"},
      {u"ヵャ", u"ヵャ/a", "a"},
      {u"ヷヸヹヺ", u"ヷ/a ヸ/i ヹ/e ヺ/o", "aieo"},
      {u"ガギグゲゴパピプペポ", u"ガ/a ギ/i グ/u ゲ/e ゴ/o パ/a ピ/i プ/u ペ/e ポ/o", "aiueoaiueo"},
      {u"ヂヅ", u"ヂ/i ヅ/u", "iu"},
      // No sound: nothing before the first ー has a vowel, or not katakana at all.
      {u"", u"", nullptr},
      {u"ー", u"", nullptr},
      {u"ーア", u"", nullptr},
      {u"ンー", u"", nullptr},
      {u"ッー", u"", nullptr},
      {u"とうきょう", u"", nullptr},
      {u"ABC", u"", nullptr},
      {u"*", u"", nullptr},
      {u"トウ キョウ", u"", nullptr},
      {u"ヽ", u"", nullptr},
      {u"ソーメン1", u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const std::optional<std::vector<Mora>> morae = SplitMorae(c.text);
    const std::optional<std::string> key = SoundKey(c.text);
    if (c.key == nullptr) {
      EXPECT_FALSE(morae.has_value());
      EXPECT_FALSE(key.has_value());
      continue;
    }
    ASSERT_TRUE(morae.has_value());
    std::u16string spelled;
    for (const Mora& mora : *morae) {
      if (!spelled.empty()) spelled += u' ';
      spelled += mora.text + u"/" + static_cast<char16_t>(mora.letter);
    }
    EXPECT_EQ(spelled, c.morae);
    EXPECT_EQ(KeyOf(*morae), c.key);
    EXPECT_EQ(key, c.key);
  }
}

// Every letter's vowel, written out apart from the walker's table: a wrong entry (ヌ read as
// i) shows here without the full dictionary.
TEST(SplitMorae, EveryLetterHasItsVowel) {
  const std::pair<char, std::u16string_view> rows[] = {
      {'a', u"ァアカガサザタダナハバパマャヤラヮワヵヷ"},
      {'i', u"ィイキギシジチヂニヒビピミリヰヸ"},
      {'u', u"ゥウクグスズツヅヌフブプムュユルヴ"},
      {'e', u"ェエケゲセゼテデネヘベペメレヱヶヹ"},
      {'o', u"ォオコゴソゾトドノホボポモョヨロヲヺ"},
      {'N', u"ン"},
      {'Q', u"ッ"},
  };
  std::size_t letters = 0;
  for (const auto& [letter, row] : rows) {
    for (const char16_t c : row) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(1, c)));
      EXPECT_EQ(SoundKey(std::u16string(1, c)), std::string(1, letter));
      ++letters;
    }
  }
  EXPECT_EQ(letters, static_cast<std::size_t>(u'ヺ' - u'ァ' + 1));  // no letter left out
}

// Each small kana that joins, after a letter: one mora with the small kana's vowel. A small
// kana dropped from the joining set (ゥ standing alone) shows here.
TEST(SplitMorae, EverySmallKanaJoins) {
  const std::pair<char16_t, char> smalls[] = {{u'ャ', 'a'}, {u'ュ', 'u'}, {u'ョ', 'o'},
                                              {u'ァ', 'a'}, {u'ィ', 'i'}, {u'ゥ', 'u'},
                                              {u'ェ', 'e'}, {u'ォ', 'o'}, {u'ヮ', 'a'}};
  for (const auto& [small, vowel] : smalls) {
    const std::u16string text = std::u16string(u"ト") + small;
    SCOPED_TRACE(testing::PrintToString(text));
    const std::optional<std::vector<Mora>> morae = SplitMorae(text);
    ASSERT_TRUE(morae.has_value());
    ASSERT_EQ(morae->size(), 1u);
    EXPECT_EQ(morae->front().text, text);
    EXPECT_EQ(morae->front().letter, vowel);
    EXPECT_EQ(SoundKey(text), std::string(1, vowel));
  }
}

TEST(IsSoundText, AcceptsOnlyKatakanaAndLongMarks) {
  EXPECT_TRUE(IsSoundText(u"ソーメン"));
  EXPECT_TRUE(IsSoundText(u"ー"));  // a sound text, though without a sound
  EXPECT_TRUE(IsSoundText(u"ヴァヵヶヺ"));
  EXPECT_FALSE(IsSoundText(u""));
  EXPECT_FALSE(IsSoundText(u"*"));
  EXPECT_FALSE(IsSoundText(u"そーめん"));
  EXPECT_FALSE(IsSoundText(u"ｿｰﾒﾝ"));
  EXPECT_FALSE(IsSoundText(u"ソ・メン"));
}

TEST(WithoutNq, DropsOnlyNAndQ) {
  EXPECT_EQ(WithoutNq("aQaN"), "aa");
  EXPECT_EQ(WithoutNq("NQ"), "");
  EXPECT_EQ(WithoutNq("oueN"), "oue");
  EXPECT_EQ(WithoutNq("aiueo"), "aiueo");
}

}  // namespace
}  // namespace tovanel::rhyme
