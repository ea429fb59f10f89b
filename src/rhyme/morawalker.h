// The mora rules in one place, for the rhyme layer's own files: a walker over katakana (or
// over the letters of a typed key) that hands each mora to a sink, which builds morae or
// only their key letters.
//   "キャプテン" ⇒ Start(キ a) Join(ャ a) Start(プ u) Start(テ e) Start(ン N)
#pragma once

#include <string>
#include <string_view>

namespace tovanel::rhyme::detail {

inline constexpr char16_t kFirstKatakana = u'ァ';  // U+30A1
inline constexpr char16_t kLastKatakana = u'ヺ';   // U+30FA
inline constexpr char16_t kLongMark = u'ー';       // U+30FC

// The key letter of every katakana letter ァ..ヺ, in code point order.
inline constexpr std::string_view kKatakanaLetters =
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
static_assert(kKatakanaLetters.size() == kLastKatakana - kFirstKatakana + 1);

inline bool IsKatakanaLetter(char16_t c) { return c >= kFirstKatakana && c <= kLastKatakana; }

inline char LetterOfKatakana(char16_t c) { return kKatakanaLetters[c - kFirstKatakana]; }

// N and Q are morae without a vowel.
inline bool IsVowelLetter(char letter) { return letter != 'N' && letter != 'Q'; }

// The small kana that join the mora before them (ヵ and ヶ do not: they stand for カ and ケ).
inline bool IsJoiningSmall(char16_t c) {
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

// Sinks: MoraSink builds Mora items (mora.h), KeySink only the key letters.
//   void Start(char16_t c, char letter)  a new mora
//   void Join(char16_t c, char letter)   c joins the last mora, which takes `letter`
class KeySink {
 public:
  explicit KeySink(std::string& key) : m_key(key) {}
  void Start(char16_t, char letter) { m_key += letter; }
  void Join(char16_t, char letter) { m_key.back() = letter; }

 private:
  std::string& m_key;
};

// The rule every reading shares: ー repeats the vowel of the nearest mora before it that has
// one (N and Q have none), and is no mora where there is none.
template <typename Sink>
class MoraWalker {
 public:
  explicit MoraWalker(Sink& sink) : m_sink(sink) {}

  // A mora of its own with this letter.
  void Letter(char16_t c, char letter) {
    m_sink.Start(c, letter);
    if (IsVowelLetter(letter)) m_vowel = letter;
  }
  // A small kana that joins the last mora and gives it its vowel.
  void Join(char16_t c, char letter) {
    m_sink.Join(c, letter);
    m_vowel = letter;
  }
  // ー; false when no vowel comes before it.
  bool Long(char16_t c) {
    if (m_vowel == 0) return false;
    m_sink.Start(c, m_vowel);
    return true;
  }

 private:
  Sink& m_sink;
  char m_vowel = 0;
};

// Walks a katakana sound text. A small ャュョァィゥェォヮ right after a letter other than ン,
// ッ joins that letter's mora; anywhere else it is a mora of its own. False (the sink holding
// part of the text) when the text is empty, holds anything but katakana and ー, or has a ー
// with no vowel before it.
template <typename Sink>
bool WalkKatakana(std::u16string_view katakana, Sink& sink) {
  if (katakana.empty()) return false;
  MoraWalker<Sink> walker(sink);
  char16_t previous = 0;
  for (const char16_t c : katakana) {
    if (c == kLongMark) {
      if (!walker.Long(c)) return false;
    } else if (!IsKatakanaLetter(c)) {
      return false;
    } else if (IsJoiningSmall(c) && IsKatakanaLetter(previous) && previous != u'ン' &&
               previous != u'ッ') {
      walker.Join(c, LetterOfKatakana(c));
    } else {
      walker.Letter(c, LetterOfKatakana(c));
    }
    previous = c;
  }
  return true;
}

}  // namespace tovanel::rhyme::detail
