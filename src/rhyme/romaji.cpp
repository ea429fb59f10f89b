/*
 * Turns one word into katakana in two passes. The first folds full-width and capital letters to
 * plain lowercase ASCII and gives up on any other character but the apostrophe. The second eats
 * the folded word from the left, trying ん, then っ, then the syllable table at each position. Every
 * round either removes at least one letter or returns, so the loop ends. The reading is all or
 * nothing: one unreadable spot discards the kana gathered so far.
 */
#include "rhyme/romaji.h"

#include <array>
#include <utility>

namespace tovanel::rhyme {

namespace {

// Syllables longest first within each length; l and v are left out, since English words
// made of them ("love") would read as romaji.
constexpr std::pair<std::string_view, std::u16string_view> kSyllables[] = {
    {"kya", u"キャ"}, {"kyu", u"キュ"}, {"kyo", u"キョ"}, {"gya", u"ギャ"}, {"gyu", u"ギュ"},
    {"gyo", u"ギョ"}, {"sha", u"シャ"}, {"shi", u"シ"},   {"shu", u"シュ"}, {"she", u"シェ"},
    {"sho", u"ショ"}, {"sya", u"シャ"}, {"syu", u"シュ"}, {"syo", u"ショ"}, {"jya", u"ジャ"},
    {"jyu", u"ジュ"}, {"jyo", u"ジョ"}, {"zya", u"ジャ"}, {"zyu", u"ジュ"}, {"zyo", u"ジョ"},
    {"cha", u"チャ"}, {"chi", u"チ"},   {"chu", u"チュ"}, {"che", u"チェ"}, {"cho", u"チョ"},
    {"tya", u"チャ"}, {"tyu", u"チュ"}, {"tyo", u"チョ"}, {"tsu", u"ツ"},   {"nya", u"ニャ"},
    {"nyu", u"ニュ"}, {"nyo", u"ニョ"}, {"hya", u"ヒャ"}, {"hyu", u"ヒュ"}, {"hyo", u"ヒョ"},
    {"bya", u"ビャ"}, {"byu", u"ビュ"}, {"byo", u"ビョ"}, {"pya", u"ピャ"}, {"pyu", u"ピュ"},
    {"pyo", u"ピョ"}, {"mya", u"ミャ"}, {"myu", u"ミュ"}, {"myo", u"ミョ"}, {"rya", u"リャ"},
    {"ryu", u"リュ"}, {"ryo", u"リョ"}, {"ka", u"カ"},    {"ki", u"キ"},    {"ku", u"ク"},
    {"ke", u"ケ"},    {"ko", u"コ"},    {"ga", u"ガ"},    {"gi", u"ギ"},    {"gu", u"グ"},
    {"ge", u"ゲ"},    {"go", u"ゴ"},    {"sa", u"サ"},    {"si", u"シ"},    {"su", u"ス"},
    {"se", u"セ"},    {"so", u"ソ"},    {"za", u"ザ"},    {"zi", u"ジ"},    {"zu", u"ズ"},
    {"ze", u"ゼ"},    {"zo", u"ゾ"},    {"ja", u"ジャ"},  {"ji", u"ジ"},    {"ju", u"ジュ"},
    {"je", u"ジェ"},  {"jo", u"ジョ"},  {"ta", u"タ"},    {"ti", u"チ"},    {"tu", u"ツ"},
    {"te", u"テ"},    {"to", u"ト"},    {"da", u"ダ"},    {"di", u"ヂ"},    {"du", u"ヅ"},
    {"de", u"デ"},    {"do", u"ド"},    {"na", u"ナ"},    {"ni", u"ニ"},    {"nu", u"ヌ"},
    {"ne", u"ネ"},    {"no", u"ノ"},    {"ha", u"ハ"},    {"hi", u"ヒ"},    {"fu", u"フ"},
    {"hu", u"フ"},    {"he", u"ヘ"},    {"ho", u"ホ"},    {"fa", u"ファ"},  {"fi", u"フィ"},
    {"fe", u"フェ"},  {"fo", u"フォ"},  {"ba", u"バ"},    {"bi", u"ビ"},    {"bu", u"ブ"},
    {"be", u"ベ"},    {"bo", u"ボ"},    {"pa", u"パ"},    {"pi", u"ピ"},    {"pu", u"プ"},
    {"pe", u"ペ"},    {"po", u"ポ"},    {"ma", u"マ"},    {"mi", u"ミ"},    {"mu", u"ム"},
    {"me", u"メ"},    {"mo", u"モ"},    {"ya", u"ヤ"},    {"yu", u"ユ"},    {"yo", u"ヨ"},
    {"ra", u"ラ"},    {"ri", u"リ"},    {"ru", u"ル"},    {"re", u"レ"},    {"ro", u"ロ"},
    {"wa", u"ワ"},    {"wo", u"ヲ"},    {"a", u"ア"},     {"i", u"イ"},     {"u", u"ウ"},
    {"e", u"エ"},     {"o", u"オ"},
};

// Expects lowercase. The letter y is not counted, so the ん tests check for it separately to keep
// "nya" whole.
bool IsVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

}  // namespace

// An empty word gives "" as well, so a caller cannot tell it from an unreadable one.
std::u16string RomajiToKatakana(std::u16string_view word) {
  std::string letters;
  for (char16_t c : word) {
    // Goes straight to ASCII lowercase (Ｋ ⇒ k), after which neither of the next two ranges
    // matches.
    if (c >= u'Ａ' && c <= u'Ｚ') c = static_cast<char16_t>(c - u'Ａ' + u'a');
    if (c >= u'ａ' && c <= u'ｚ') c = static_cast<char16_t>(c - u'ａ' + u'a');
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if ((c < u'a' || c > u'z') && c != u'\'') return {};
    letters += static_cast<char>(c);
  }
  std::u16string kana;
  // A view into `letters`, which must stay unchanged from here on.
  std::string_view rest = letters;
  while (!rest.empty()) {
    // ん: n before a consonant, at the end, doubled or marked n'.
    if (rest[0] == 'n' && (rest.size() == 1 || (!IsVowel(rest[1]) && rest[1] != 'y'))) {
      kana += u'ン';
      // "nn" is ん alone unless a vowel follows: "konnichiwa" is コンニチワ.
      const bool pair =
          rest.size() > 1 &&
          (rest[1] == '\'' ||
           (rest[1] == 'n' && (rest.size() == 2 || (!IsVowel(rest[2]) && rest[2] != 'y'))));
      // Taking the apostrophe along makes "kon'ya" コンヤ, where "konya" is コニャ. In "konnichiwa" only
      // one n goes, and the other starts ニ.
      rest.remove_prefix(pair ? 2 : 1);
      continue;
    }
    // っ: a consonant doubled ("tch" as in "matcha" too).
    if (rest.size() > 1 && !IsVowel(rest[0]) && rest[0] != '\'' &&
        (rest[1] == rest[0] || (rest[0] == 't' && rest[1] == 'c'))) {
      kana += u'ッ';
      // Only the first consonant goes, since the second begins the next syllable: "kitto" leaves
      // "to", "matcha" leaves "cha".
      rest.remove_prefix(1);
      continue;
    }
    bool found = false;
    // Each entry ends at its only vowel, so none is a prefix of another and at most one can match.
    for (const auto& [romaji, katakana] : kSyllables) {
      if (rest.starts_with(romaji)) {
        kana += katakana;
        rest.remove_prefix(romaji.size());
        found = true;
        break;
      }
    }
    // Reached by "ye" in "yesterday", a consonant left at the end, or an apostrophe not after n.
    if (!found) return {};
  }
  return kana;
}

}  // namespace tovanel::rhyme
