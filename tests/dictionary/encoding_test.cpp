#include "dictionary/encoding.h"

#include <gtest/gtest.h>

namespace tovanel::dictionary {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class DecodeShiftJisCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeShiftJisCases, DecodesWithoutShiftingTheText) {
  EXPECT_EQ(DecodeShiftJis(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeShiftJisCases,
    testing::Values(
        DecodeCase{"Ascii", "abc,\r\n", u"abc,\r\n"},
        DecodeCase{"Kana", "\x82\xA0\x83\x41", u"あア"},
        // The Microsoft mapping, not the JIS one.
        DecodeCase{"WaveDash", "\x81\x60", u"\uFF5E"},
        DecodeCase{"HorizontalBar", "\x81\x5C", u"\u2015"},
        DecodeCase{"NecSpecial", "\x87\x40", u"\u2460"},
        DecodeCase{"SecondByteBackslash", "\x95\x5C\x83\x5C", u"表ソ"},
        DecodeCase{"HalfWidthKatakana", "\xB1", u"\uFF71"},
        // Bytes that are no character: one U+FFFD each, the next character kept.
        DecodeCase{"LeadBeforeComma", "\x82,", u"\uFFFD,"},
        // A lead byte with a byte of the second-byte range is one (unassigned) character.
        DecodeCase{"UnassignedPairWithAsciiSecondByte",
                   "\x82"
                   "A",
                   u"\uFFFD"},
        DecodeCase{"LeadBeforeLineBreak", "\x82\r\n", u"\uFFFD\r\n"},
        DecodeCase{"LeadAtEnd", "a\x82", u"a\uFFFD"},
        DecodeCase{"UnassignedSingleBytes", "\x80\xA0\xFD\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"UnassignedPairIsOneCharacter",
                   "\x85\x40"
                   "a",
                   u"\uFFFD"
                   "a"},
        DecodeCase{"ZeroByteKept", "a\0b"s, u"a\0b"s}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DecodeShiftJis, TellsWhetherTheTextIsAlreadyJoined) {
  struct Case {
    std::string bytes;
    bool joined;
  };
  // Longer than the size from which the second half decodes on its own thread.
  std::string big;
  while (big.size() < (3u << 20)) big += "\x91\x66,\x83\x5C\x83\x45,\r\n";
  const Case cases[] = {
      {"", true},
      {"a,\r\n\r\nb,\r\n", true},
      {"a\n", false},
      {"a\r", false},
      {"a\r\nb", false},
      {"a\r\n\0\r\n"s, false},
      {"\n\r\n", false},
      {"a\r\r\n", false},
      {big, true},
      {big + "x\n" + big, false},
      {big + "\r" + big, false},
  };
  for (const Case& c : cases) {
    bool joined = !c.joined;
    const std::u16string text = DecodeShiftJis(c.bytes, &joined);
    EXPECT_EQ(joined, c.joined) << testing::PrintToString(c.bytes.substr(0, 16));
    EXPECT_EQ(text, DecodeShiftJis(c.bytes)) << "the flag changes nothing else";
  }
  bool joined = false;
  EXPECT_EQ(DecodeShiftJis(big, &joined).size(), big.size() / 10 * 7);  // 10 bytes, 7 units
}

TEST(EncodeShiftJis, RoundTripsTheDictionaryCharacters) {
  const std::string bytes = "\x91\x66,\x83\x5C\x83\x45\x83\x81\x83\x93,\x81\x60\x87\x40\r\n";
  EXPECT_EQ(EncodeShiftJis(DecodeShiftJis(bytes)), bytes);
}

TEST(EncodeShiftJis, MarksCharactersWithoutCode) {
  EXPECT_EQ(EncodeShiftJis(u"a\u00E9b\U0001F600c"), "a?b?c");
  EXPECT_FALSE(TryEncodeShiftJis(u"\u00E9").has_value());
  EXPECT_EQ(TryEncodeShiftJis(u"ソ"), std::optional<std::string>("\x83\x5C"));
}

TEST(Utf8, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToUtf16("そうめん\U0001F600"), u"そうめん\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"そうめん\U0001F600"), "そうめん\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', 0xDC00}), "a\uFFFDb\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
}

TEST(TryDecode, ReadsEucJpAndRejectsBrokenInput) {
  EXPECT_EQ(TryDecode("\xA5\xBD\xA5\xA6", "EUC-JP"), std::optional<std::u16string>(u"ソウ"));
  EXPECT_FALSE(TryDecode("\xA5", "EUC-JP").has_value());
}

}  // namespace
}  // namespace tovanel::dictionary
