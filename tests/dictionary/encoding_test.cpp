#include "dictionary/encoding.h"

#include "dictionary/stringlist.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace tovanel::dictionary {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
  // Test lists and failure messages show the case by its name, not as a byte dump.
  friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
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

// The same decode kept on the calling thread whatever the size: the reference that the
// two-thread decode must equal.
std::u16string OneThreadDecode(std::string_view bytes, bool* joined = nullptr) {
  return DecodeShiftJis(bytes, joined, std::numeric_limits<std::size_t>::max());
}

// Where two decoded texts first differ, with a few units of each around it, so that a failure
// on megabytes of text stays readable. "" when they are equal.
std::string Difference(std::u16string_view got, std::u16string_view want) {
  const std::size_t common = std::min(got.size(), want.size());
  std::size_t at = 0;
  while (at < common && got[at] == want[at]) ++at;
  if (at == common && got.size() == want.size()) return "";
  const auto around = [at](std::u16string_view text) {
    return testing::PrintToString(std::u16string(text.substr(at, 8)));
  };
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at unit " + std::to_string(at) + ": " + around(got) + " instead of " +
         around(want);
}

TEST(DecodeShiftJis, TellsWhetherTheTextIsAlreadyJoined) {
  struct Case {
    std::string bytes;
    bool joined;
  };
  // Longer than the size from which the second half decodes on its own thread.
  std::string big;
  std::u16string big_text;
  while (big.size() < (3u << 20)) {
    big += "\x91\x66,\x83\x5C\x83\x45,\r\n";
    big_text += u"素,ソウ,\r\n";
  }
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
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 16)));
    bool joined = !c.joined;
    const std::u16string text = DecodeShiftJis(c.bytes, &joined);
    EXPECT_EQ(joined, c.joined);
    bool reference_joined = !c.joined;
    EXPECT_EQ(Difference(text, OneThreadDecode(c.bytes, &reference_joined)), "");
    EXPECT_EQ(reference_joined, c.joined);
  }
  EXPECT_EQ(Difference(DecodeShiftJis(big), big_text), "");
}

// Bytes of every kind the decoder tells apart, in random order: ASCII, double-byte pairs
// (some with a second byte from the lead range, so that the parity of a run of lead-range
// bytes decides where characters start), lone lead bytes, half-width katakana, unassigned
// bytes, zero bytes and every kind of line break.
std::string MixedBytes(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  const auto pick = [&random](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(random);
  };
  // 0x81-0x9F and 0xE0-0xFC.
  const auto lead = [&] {
    const unsigned b = pick(60);
    return static_cast<char>(b < 31 ? 0x81 + b : 0xE0 + b - 31);
  };
  // 0x40-0xFC without 0x7F.
  const auto trail = [&] {
    const unsigned b = 0x40 + pick(188);
    return static_cast<char>(b < 0x7F ? b : b + 1);
  };
  static constexpr std::string_view kAscii = "abcXYZ019 ,.\\~";
  static constexpr std::string_view kNoTrail = ",\r\n\x7F\xFD ";
  static constexpr std::string_view kSingle = "\x80\xA0\xA1\xB1\xDF\xFD\xFE\xFF";
  static constexpr std::string_view kBreaks[] = {"\r\n", "\r\n", "\n", "\r", "\n\r"};
  std::string bytes;
  bytes.reserve(size + 8);
  while (bytes.size() < size) {
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        bytes += kAscii[pick(kAscii.size())];
        break;
      case 3:
      case 4:
      case 5:
        bytes += lead();
        bytes += trail();
        break;
      case 6:
        bytes += lead();
        bytes += lead();
        break;
      case 7:
        bytes += lead();
        bytes += kNoTrail[pick(kNoTrail.size())];
        break;
      case 8:
        bytes += kSingle[pick(kSingle.size())];
        break;
      case 9:
        bytes += pick(8) == 0 ? '\0' : '\x1A';
        break;
      default:
        bytes += kBreaks[pick(std::size(kBreaks))];
        break;
    }
  }
  return bytes;
}

// The two-thread decode against the one-thread reference, on texts beyond the size from which
// the half after the first LF past the middle is decoded on a second thread. The middle lands
// in every kind of place: on either byte of a pair, in a long run of lead-range bytes, just
// before an LF that follows a lone lead byte or a CR.
TEST(DecodeShiftJis, TwoThreadsDecodeAsOneThreadDoes) {
  constexpr std::size_t kSize = kTwoThreadDecodeFrom + (kTwoThreadDecodeFrom >> 2) + 3;
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    const std::string mixed = MixedBytes(seed, kSize);
    for (std::size_t trim = 0; trim < 4; ++trim) {
      cases.push_back({"seed " + std::to_string(seed) + " less " + std::to_string(trim),
                       mixed.substr(0, mixed.size() - trim)});
    }
  }
  const std::string mixed = MixedBytes(7, kSize);
  const std::size_t middle = mixed.size() / 2;
  // 64 KiB of pairs without a line break around the middle, all bytes from the lead range.
  std::string lead_run = mixed;
  for (std::size_t i = middle - (1 << 15); i < middle + (1 << 15); ++i) lead_run[i] = '\x81';
  cases.push_back({"lead-range run across the middle", lead_run});
  cases.push_back({"and one byte less", lead_run.substr(1)});
  for (const std::string_view at_middle :
       {"\x82\n\n", "\r\n\x82", "\x81\x81\n\x81", "\n\x82\x0A"}) {
    std::string bytes = mixed;
    bytes.replace(middle, at_middle.size(), at_middle);
    cases.push_back({"middle " + testing::PrintToString(std::string(at_middle)), bytes});
  }
  // The first LF past the middle ends the text: the second thread gets nothing.
  std::string last_break = mixed;
  std::replace(last_break.begin() + static_cast<std::ptrdiff_t>(middle), last_break.end(), '\n',
               '\r');
  last_break.back() = '\n';
  cases.push_back({"only LF past the middle at the end", last_break});
  last_break.back() = '\r';
  cases.push_back({"no LF past the middle", last_break});
  std::string without_zero = mixed;
  std::replace(without_zero.begin(), without_zero.end(), '\0', ' ');
  cases.push_back({"joined form", JoinLines(SplitLines(without_zero))});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.bytes.size(), kTwoThreadDecodeFrom);
    bool joined = false;
    bool reference_joined = true;
    const std::u16string reference = OneThreadDecode(c.bytes, &reference_joined);
    EXPECT_EQ(Difference(DecodeShiftJis(c.bytes, &joined), reference), "");
    EXPECT_EQ(joined, reference_joined);
  }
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

// Every kind of unit, boundaries included, in random runs: the same bytes as ICU writes,
// appended after what the string held.
TEST(Utf8, EncodesAsIcuDoes) {
  std::mt19937 random(5);
  const char16_t edges[] = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                            0xE000, 0xFFFD, 0xFFFF, u',',   u'ア',  u'漢'};
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {
      switch (random() % 6) {
        case 0:
          text += static_cast<char16_t>(random() % 0x80);
          break;
        case 1:
          text += static_cast<char16_t>(0x80 + random() % 0x780);
          break;
        case 2:
          text += static_cast<char16_t>(0x800 + random() % 0xD000);
          break;
        case 3:
          text += edges[random() % std::size(edges)];
          break;
        case 4:  // a pair
          text += static_cast<char16_t>(0xD800 + random() % 0x400);
          text += static_cast<char16_t>(0xDC00 + random() % 0x400);
          break;
        default:
          text += static_cast<char16_t>(0xD800 + random() % 0x800);
          break;  // alone
      }
    }
    std::string expected(4 * text.size() + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    expected.resize(static_cast<std::size_t>(length));
    std::string out = "前";
    AppendUtf8(out, text);
    EXPECT_EQ(out, "前" + expected) << round;
  }
}

TEST(TryDecode, ReadsEucJpAndRejectsBrokenInput) {
  EXPECT_EQ(TryDecode("\xA5\xBD\xA5\xA6", "EUC-JP"), std::optional<std::u16string>(u"ソウ"));
  EXPECT_FALSE(TryDecode("\xA5", "EUC-JP").has_value());
}

}  // namespace
}  // namespace tovanel::dictionary
