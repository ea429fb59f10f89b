#include "search/patterncomposition.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovanel::search {
namespace {

const std::u16string kA = u"[アカガサザタダナハバパマヤラワ]";
const std::u16string kI = u"[イキギシジチヂニヒビピミリヰ]";
const std::u16string kU = u"[ウクグスズツヅヌフブプムユル]";
const std::u16string kE = u"[エケゲセゼテデネヘベペメレヱ]";
const std::u16string kO = u"[オコゴソゾトドノホボポモヨロヲ]";

TEST(ExpandPatternBody, ExpandsVowelsDotsAndKana) {
  struct Case {
    std::u16string typed, expanded;
  };
  const Case cases[] = {
      {u"OUEん", kO + kU + kE + u"ン"},
      {u"OEOん", kO + kE + kO + u"ン"},
      {u"O.Oん", kO + u"[^,]" + kO + u"ン"},
      {u"AIUEO", kA + kI + kU + kE + kO},
      {u"[AI]", u"[" + kA + kI + u"]"},  // no choice between the vowels
      {u"OK", kO + u"K"},
      {u"\\.", u"\\[^,]"},  // an escaped dot is expanded too
      {u"[.]", u"[[^,]]"},
      {u"\\u0041", u"\\u0041"},  // no syntax is read: but only capitals count
      {u"X{1,2}A", u"X{1,2}" + kA},
      // Katakana and punctuation whose Shift-JIS second byte is a vowel letter stay.
      {u"アオウ、", u"アオウ、"},
      {u"aiueoＡＩＵＥＯ", u"aiueoＡＩＵＥＯ"},
      {u"[^,]*?ん", u"[^,]*?ン"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPatternBody(c.typed), c.expanded);
}

// Every unit of the expansion leads back to the typed unit it came from.
TEST(TypedOffset, FindsTheTypedUnitOfEveryExpandedUnit) {
  const std::u16string typed = u"OあA.𠮷";
  const std::u16string expanded = ExpandPatternBody(typed);
  std::vector<std::size_t> from;
  for (std::size_t i = 0; i < typed.size(); ++i)
    from.insert(from.end(), ExpandPatternBody(typed.substr(i, 1)).size(), i);
  ASSERT_EQ(from.size(), expanded.size());
  for (std::size_t offset = 0; offset < expanded.size(); ++offset)
    EXPECT_EQ(TypedOffset(typed, offset), from[offset]) << offset;
  EXPECT_EQ(TypedOffset(typed, expanded.size()), typed.size());
  EXPECT_EQ(TypedOffset(u"", 0), 0u);
}

TEST(ExpandPatternBody, VowelClassesHoldTheirKana) {
  EXPECT_EQ(kVowelClassA.size(), 17u);  // 15 kana and two brackets
  EXPECT_EQ(kVowelClassI.size(), 16u);
  EXPECT_EQ(kVowelClassU.size(), 16u);
  EXPECT_EQ(kVowelClassE.size(), 16u);
  EXPECT_EQ(kVowelClassO.size(), 17u);
}

TEST(ExpandPatternBody, EightAndMoreVowelsExpandWhole) {
  for (const int n : {7, 8, 20}) {
    const std::u16string expanded =
        ExpandPatternBody(std::u16string(static_cast<std::size_t>(n), u'A'));
    std::u16string expected;
    for (int i = 0; i < n; ++i) expected += kA;
    EXPECT_EQ(expanded, expected) << n;
  }
}

TEST(ComposeFinalPattern, KeepsPrefixAndSuffixAsTyped) {
  EXPECT_EQ(ComposeFinalPattern(u"^.*?,(", u"そう", u"),$"), u"^.*?,(ソウ),$");
  EXPECT_EQ(ComposeFinalPattern(u"^A.あ(", u"", u")O.お$"), u"^A.あ()O.お$");
}

}  // namespace
}  // namespace tovanel::search
