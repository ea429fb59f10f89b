/*
 * Turns katakana into morae or straight into key letters. Both routes run the same walker and
 * differ only in the sink that receives each mora, so their letters agree.
 */
#include "rhyme/mora.h"

#include "rhyme/morawalker.h"

namespace tovanel::rhyme {

namespace {

class MoraSink {
 public:
  explicit MoraSink(std::vector<Mora>& morae) : m_morae(morae) {}
  void Start(char16_t c, char letter) { m_morae.push_back({std::u16string(1, c), letter}); }
  // Needs a mora already started; the walker joins only after a katakana letter. For キャ, Start
  // stores キ with i, then Join makes it キャ with a.
  void Join(char16_t c, char letter) {
    m_morae.back().text += c;
    m_morae.back().letter = letter;
  }

 private:
  std::vector<Mora>& m_morae;
};

}  // namespace

bool IsSoundText(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (!detail::IsKatakanaLetter(c) && c != detail::kLongMark) return false;
  }
  return true;
}

std::optional<std::vector<Mora>> SplitMorae(std::u16string_view katakana) {
  std::vector<Mora> morae;
  MoraSink sink(morae);
  // A failed walk may leave some morae behind, which are dropped here.
  if (!detail::WalkKatakana(katakana, sink)) return std::nullopt;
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
  // The sink appends, so old letters must go first. On false, `key` may hold the letters read
  // before the failure.
  key.clear();
  detail::KeySink sink(key);
  return detail::WalkKatakana(katakana, sink);
}

std::string WithoutNq(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (const char c : key) {
    if (detail::IsVowelLetter(c)) out += c;
  }
  return out;
}

}  // namespace tovanel::rhyme
