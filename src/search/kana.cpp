/*
 * Converts between the two kana blocks by adding or subtracting one fixed distance inside a
 * checked range. One unit always becomes one unit, so lengths and offsets stay the same.
 */
#include "search/kana.h"

namespace tovanel::search {

namespace {

constexpr char16_t kFirstHiragana = u'ぁ';  // U+3041
constexpr char16_t kLastHiragana = u'ん';   // U+3093
constexpr char16_t kFirstKatakana = u'ァ';  // U+30A1
constexpr char16_t kLastKatakana = u'ン';   // U+30F3
// 0x30A1 - 0x3041 = 0x60, the same distance for every pair: ん U+3093 and ン U+30F3 are also 0x60
// apart.
constexpr char16_t kShift = kFirstKatakana - kFirstHiragana;

std::u16string Shift(std::u16string_view text, char16_t first, char16_t last, int delta) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= first && c <= last) c = static_cast<char16_t>(c + delta);
  }
  return out;
}

}  // namespace

std::u16string ToHiragana(std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  ToHiraganaInto(text, out.data());
  return out;
}

// Writes no terminating zero.
std::size_t ToHiraganaInto(std::u16string_view text, char16_t* out) {
  for (const char16_t c : text) {
    *out++ = c >= kFirstKatakana && c <= kLastKatakana ? static_cast<char16_t>(c - kShift) : c;
  }
  return text.size();
}

std::u16string ToKatakana(std::u16string_view text) {
  return Shift(text, kFirstHiragana, kLastHiragana, kShift);
}

}  // namespace tovanel::search
