/*
 * Decides whether a candidate word or joined pair is the query over again, by spelling or by
 * sound. The constructor joins the tokens' surfaces and readings, for the whole query and for its
 * last word; Contain compares candidates with them. Both sides pass through one walker, so stored
 * and tested readings are folded alike.
 */
#include "rhyme/ownwords.h"

#include "rhyme/morawalker.h"

#include <algorithm>

namespace tovanel::rhyme::detail {

namespace {

// Walks a reading as SpokenReadingInto writes it, one character at a time.
class Spoken {
 public:
  char16_t Next(char16_t c) {
    if (c == u'ゥ') c = u'ウ';
    // The vowel stays as it was when a long mark is returned, so a run goes on: both ウ of オウウ
    // become ー.
    if ((c == u'ウ' || c == u'ー') && (m_vowel == 'o' || m_vowel == 'u')) return u'ー';
    m_vowel = IsKatakanaLetter(c) ? LetterOfKatakana(c) : 0;
    return c;
  }

 private:
  char m_vowel = 0;
};

// Whether `reading` is `spoken` (a SpokenReading) once its variants are as one.
bool SpeaksAs(std::u16string_view reading, std::u16string_view spoken) {
  // Folding keeps one character for one, so lengths can be compared first and no string need be
  // built.
  if (reading.size() != spoken.size()) return false;
  Spoken walk;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    if (walk.Next(reading[i]) != spoken[i]) return false;
  }
  return true;
}

bool IsHiragana(char16_t c) { return (c >= u'ぁ' && c <= u'ゟ') || c == u'ー'; }

}  // namespace

void SpokenReadingInto(std::u16string_view reading, std::u16string& out) {
  out.clear();
  Spoken walk;
  for (const char16_t c : reading) out += walk.Next(c);
}

std::u16string SpokenReading(std::u16string_view reading) {
  std::u16string out;
  SpokenReadingInto(reading, out);
  return out;
}

OwnWords::OwnWords(const QueryAnalysis& query) {
  const std::size_t last = LastWordStart(query.tokens);
  for (std::size_t i = 0; i < query.tokens.size(); ++i) {
    const Token& token = query.tokens[i];
    const std::u16string& reading = token.reading.empty() ? token.pronunciation : token.reading;
    m_surface += token.surface;
    m_reading += reading;
    if (i >= last) {
      m_last_surface += token.surface;
      m_last_reading += reading;
    }
  }
  // Folded only once joined, so that a ウ opening one token can lengthen the vowel before it.
  m_reading = SpokenReading(m_reading);
  m_last_reading = SpokenReading(m_last_reading);
  // An empty last surface counts as all hiragana, which keeps ends_with from matching every word.
  m_compounds = !std::all_of(m_last_surface.begin(), m_last_surface.end(), IsHiragana);
}

bool OwnWords::Contain(std::u16string_view surface, std::u16string_view reading) const {
  if (m_surface.empty()) return false;
  return surface == m_surface || (m_compounds && surface.ends_with(m_last_surface)) ||
         SpeaksAs(reading, m_reading) || SpeaksAs(reading, m_last_reading);
}

}  // namespace tovanel::rhyme::detail
