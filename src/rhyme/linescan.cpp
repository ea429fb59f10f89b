#include "rhyme/linescan.h"

#include "rhyme/keytable.h"
#include "rhyme/matchtarget.h"
#include "rhyme/mora.h"

#include "dictionary/linesplit.h"

#include <optional>

namespace tovanel::rhyme::detail {

namespace {

constexpr std::u16string_view kProperNoun = u"固有名詞";
// Symbols (Φ read ファイ, ※ read コメ) are no everyday words either: they come in with the
// proper nouns.
constexpr std::u16string_view kSymbol = u"記号";
constexpr std::u16string_view kBaseForm = u"基本形";
// Fields of our own line shape: surface, pos ×4, conjugation type, conjugation form, base,
// pronunciation, reading. Only in that shape is there a conjugation form to look at.
constexpr std::size_t kOwnShapeFields = 10;
constexpr std::size_t kConjugationFormField = 6;

// The fields a line's sound comes from, in code units of either text.
template <typename Char>
struct SoundFields {
  std::basic_string_view<Char> body;           // the line without one final comma
  std::basic_string_view<Char> pronunciation;  // the field before the last; empty where none
  std::basic_string_view<Char> reading;        // the last field (the whole body without comma)
  std::size_t reading_offset = 0;
};

template <typename Char>
SoundFields<Char> SoundFieldsOf(std::basic_string_view<Char> line) {
  SoundFields<Char> fields;
  fields.body = !line.empty() && line.back() == Char(',') ? line.substr(0, line.size() - 1) : line;
  const std::size_t last_comma = fields.body.rfind(Char(','));
  if (last_comma == std::basic_string_view<Char>::npos) {
    fields.reading = fields.body;
    return fields;
  }
  fields.reading_offset = last_comma + 1;
  fields.reading = fields.body.substr(fields.reading_offset);
  if (last_comma > 0) {
    const std::size_t before = fields.body.rfind(Char(','), last_comma - 1);
    const std::size_t from = before == std::basic_string_view<Char>::npos ? 0 : before + 1;
    fields.pronunciation = fields.body.substr(from, last_comma - from);
  }
  return fields;
}

// The key of a line's sound into `key`; false where it has none. `as_katakana` gives a
// field's katakana, or nothing where the field is empty or not made of katakana and ー. A
// pronunciation in katakana that has no sound gives none: the reading is no fallback then.
template <typename Char, typename AsKatakana>
bool LineKey(const SoundFields<Char>& fields, AsKatakana as_katakana, std::string& key,
             SoundModel model) {
  if (const std::optional<std::u16string_view> sound = as_katakana(fields.pronunciation))
    return SoundKeyInto(*sound, key, model);
  const std::optional<std::u16string_view> sound = as_katakana(fields.reading);
  return sound && SoundKeyInto(*sound, key, model);
}

std::optional<std::u16string_view> KatakanaOfUtf16(std::u16string_view field) {
  if (!IsSoundText(field)) return std::nullopt;
  return field;
}

// Shift-JIS katakana: 0x83 0x40..0x7E is ァ..ミ, 0x83 0x80..0x96 is ム..ヶ; ー is 0x81 0x5B.
// The field's text in `out` when it is made only of these. Neither a comma nor a line break is
// ever the second byte of a character, so fields split as bytes.
std::optional<std::u16string_view> KatakanaOfShiftJis(std::string_view field, std::u16string& out) {
  out.clear();
  if (field.empty() || field.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < field.size(); i += 2) {
    const auto lead = static_cast<unsigned char>(field[i]);
    const auto trail = static_cast<unsigned char>(field[i + 1]);
    if (lead == 0x83 && trail >= 0x40 && trail <= 0x7E) {
      out += static_cast<char16_t>(u'ァ' + (trail - 0x40));
    } else if (lead == 0x83 && trail >= 0x80 && trail <= 0x96) {
      out += static_cast<char16_t>(u'ム' + (trail - 0x80));
    } else if (lead == 0x81 && trail == 0x5B) {
      out += u'ー';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A surface of only digits, Latin letters and symbols (ＶＳ, （株）), or one with a digit (８耐,
// ３つ: the kana spelling is the word to sing): no word, whatever its part of speech says.
bool IsSymbolSurface(std::u16string_view surface) {
  for (const char16_t c : surface) {
    if ((c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９')) return true;
  }
  for (const char16_t c : surface) {
    const bool kana = c >= u'ぁ' && c <= u'ヿ';
    const bool kanji = (c >= u'一' && c <= u'鿿') || (c >= u'㐀' && c <= u'䶿') ||
                       (c >= u'豈' && c <= u'﫿') || c == u'々' || c == u'〆' || c == u'ヶ';
    if (kana || kanji || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

// The flags of a line from its part-of-speech fields (the 2nd to 5th: pos, pos1..pos3) and,
// in our own line shape, its conjugation form. Only these fields count: the words 記号 and
// 固有名詞 themselves are ordinary nouns.
std::uint8_t FlagsOf(std::u16string_view body) {
  std::size_t commas[kConjugationFormField + 1];
  std::size_t comma_count = 0;
  for (std::size_t at = dictionary::FindUnit(body, u',', 0, body.size()); at < body.size();
       at = dictionary::FindUnit(body, u',', at + 1, body.size())) {
    if (comma_count < std::size(commas)) commas[comma_count] = at;
    ++comma_count;
  }
  const auto field = [&](std::size_t n) -> std::u16string_view {
    // Field n lies between comma n - 1 and comma n (the body's end for the last).
    if (n == 0 || n > comma_count || n > kConjugationFormField) return {};
    const std::size_t from = commas[n - 1] + 1;
    const std::size_t to = n < comma_count ? commas[n] : body.size();
    return body.substr(from, to - from);
  };
  std::uint8_t flags = 0;
  const std::u16string_view pos = field(1);
  const std::u16string_view surface = body.substr(0, comma_count == 0 ? body.size() : commas[0]);
  if (pos == kSymbol || IsSymbolSurface(surface)) flags |= Line::kSymbol;
  bool content = pos == u"名詞" || pos == u"動詞" || pos == u"形容詞" || pos == u"副詞";
  for (std::size_t n = 2; n <= 4; ++n) {
    const std::u16string_view detail = field(n);
    if (detail == kProperNoun) flags |= Line::kProper;
    if (detail == u"接尾" || detail == u"数" || detail == u"非自立" || detail == u"特殊")
      content = false;
  }
  if (content) flags |= Line::kContent;
  if (pos == u"動詞") flags |= Line::kVerb;
  if (pos == u"形容詞") flags |= Line::kAdjective;
  if (comma_count + 1 == kOwnShapeFields) {
    const std::u16string_view form = field(kConjugationFormField);
    if (form != u"*" && form != kBaseForm) flags |= Line::kConjugated;
  }
  return flags;
}

}  // namespace

void ReadPart(std::u16string_view text, std::size_t from, std::size_t to, const KeyFilter* filter,
              Part& part, SoundModel model, const std::stop_token& stop) {
  if (filter == nullptr) {
    part.lines.reserve((to - from) / 40);
    part.numbers.reserve((to - from) / 40);
  }
  KeyNumbers key_numbers(part.keys);
  std::string key;
  dictionary::LineSplitter<char16_t> lines(text.substr(from, to - from));
  std::u16string_view line;
  std::size_t start = 0;
  StopPoll stopped(stop);
  while (lines.Next(line, start)) {
    if (stopped()) return;
    const std::uint32_t number = part.line_count++;
    if (line.empty() || line.size() > UINT16_MAX) continue;
    const SoundFields<char16_t> fields = SoundFieldsOf(line);
    if (!LineKey(fields, KatakanaOfUtf16, key, model)) continue;
    ++part.sound_count;
    if (filter != nullptr && !filter->Admits(key)) continue;

    Line record;
    record.start = static_cast<std::uint32_t>(from + start);
    record.surface_length =
        static_cast<std::uint16_t>(std::min(fields.body.find(u','), fields.body.size()));
    record.reading_offset = static_cast<std::uint16_t>(fields.reading_offset);
    record.reading_length = static_cast<std::uint16_t>(fields.reading.size());
    record.flags = FlagsOf(fields.body);
    record.key = key_numbers.Number(key);
    part.lines.push_back(record);
    part.numbers.push_back(number);
  }
}

void ScanShiftJis(std::string_view bytes, const KeyFilter& filter, BytePart& part,
                  SoundModel model) {
  std::u16string katakana;
  const auto as_katakana = [&](std::string_view field) {
    return KatakanaOfShiftJis(field, katakana);
  };
  std::string key;
  dictionary::LineSplitter<char> lines(bytes);
  std::string_view line;
  std::size_t start = 0;
  while (lines.Next(line, start)) {
    const std::uint32_t number = part.line_count++;
    if (line.empty()) continue;
    if (!LineKey(SoundFieldsOf(line), as_katakana, key, model)) continue;
    ++part.sound_count;
    if (!filter.Admits(key)) continue;
    part.kept += line;
    part.kept += "\r\n";
    part.numbers.push_back(number);
  }
}

}  // namespace tovanel::rhyme::detail
