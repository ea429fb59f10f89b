#include "rhyme/mora.h"

namespace tovanel::rhyme {

namespace {

constexpr char16_t kFirst = u'ァ';  // U+30A1
constexpr char16_t kLast = u'ヺ';   // U+30FA
constexpr char16_t kLong = u'ー';   // U+30FC

// The key letter of every katakana letter ァ..ヺ, in code point order.
constexpr std::string_view kLetters =
    "aaiiuueeoo"       // ァア..ォオ
    "aaiiuueeoo"       // カガ..コゴ
    "aaiiuueeoo"       // サザ..ソゾ
    "aaiiQuueeoo"      // タダチヂッツヅテデトド
    "aiueo"            // ナ..ノ
    "aaaiiiuuueeeooo"  // ハバパ..ホボポ
    "aiueo"            // マ..モ
    "aauuoo"           // ャヤュユョヨ
    "aiueo"            // ラ..ロ
    "aaieoNuaeaieo";   // ヮワヰヱヲンヴヵヶヷヸヹヺ
static_assert(kLetters.size() == kLast - kFirst + 1);

bool IsLetter(char16_t c) { return c >= kFirst && c <= kLast; }

char LetterOf(char16_t c) { return kLetters[c - kFirst]; }

bool IsVowel(char letter) { return letter != 'N' && letter != 'Q'; }

// The small kana that join the mora before them (ヵ and ヶ do not: they stand for カ and ケ).
bool IsJoiningSmall(char16_t c) {
  switch (c) {
    case u'ャ':
    case u'ュ':
    case u'ョ':
    case u'ァ':
    case u'ィ':
    case u'ゥ':
    case u'ェ':
    case u'ォ':
    case u'ヮ':
      return true;
    default:
      return false;
  }
}

// Whether a small kana right after `previous` joins its mora: after any letter but ン and ッ.
bool Joins(char16_t previous) {
  return IsLetter(previous) && previous != u'ン' && previous != u'ッ';
}

}  // namespace

bool IsSoundText(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (!IsLetter(c) && c != kLong) return false;
  }
  return true;
}

std::optional<std::vector<Mora>> SplitMorae(std::u16string_view katakana) {
  if (katakana.empty()) return std::nullopt;
  std::vector<Mora> morae;
  char16_t previous = 0;
  char vowel = 0;  // of the nearest mora with one, for ー
  for (const char16_t c : katakana) {
    if (c == kLong) {
      if (vowel == 0) return std::nullopt;
      morae.push_back({std::u16string(1, c), vowel});
    } else if (!IsLetter(c)) {
      return std::nullopt;
    } else if (IsJoiningSmall(c) && Joins(previous)) {
      morae.back().text += c;
      morae.back().letter = vowel = LetterOf(c);
    } else {
      const char letter = LetterOf(c);
      morae.push_back({std::u16string(1, c), letter});
      if (IsVowel(letter)) vowel = letter;
    }
    previous = c;
  }
  return morae;
}

std::string KeyOf(const std::vector<Mora>& morae) {
  std::string key;
  key.reserve(morae.size());
  for (const Mora& mora : morae) key += mora.letter;
  return key;
}

std::optional<std::string> SoundKey(std::u16string_view katakana) {
  std::string key;
  if (!SoundKeyInto(katakana, key)) return std::nullopt;
  return key;
}

bool SoundKeyInto(std::u16string_view katakana, std::string& key) {
  key.clear();
  if (katakana.empty()) return false;
  char16_t previous = 0;
  char vowel = 0;
  for (const char16_t c : katakana) {
    if (c == kLong) {
      if (vowel == 0) return false;
      key += vowel;
    } else if (!IsLetter(c)) {
      return false;
    } else if (IsJoiningSmall(c) && Joins(previous)) {
      key.back() = vowel = LetterOf(c);
    } else {
      const char letter = LetterOf(c);
      key += letter;
      if (IsVowel(letter)) vowel = letter;
    }
    previous = c;
  }
  return true;
}

std::string WithoutNq(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (const char c : key) {
    if (IsVowel(c)) out += c;
  }
  return out;
}

}  // namespace tovanel::rhyme
