#include "dictionary/mecabimporter.h"

#include "dictionary/commonness.h"
#include "dictionary/encoding.h"
#include "dictionary/stringlist.h"

#include <array>
#include <optional>

namespace tovanel::dictionary {

namespace {

// Columns of the NAIST-jdic / IPAdic layout.
constexpr std::size_t kSurface = 0;
constexpr std::size_t kCost = 3;
constexpr std::size_t kBaseForm = 10;
constexpr std::size_t kReading = 11;
constexpr std::size_t kPronunciation = 12;
constexpr std::size_t kColumnCount = 13;

// The written line: surface, pos ×4, conjugation type and form, base, pronunciation, reading.
constexpr std::array<std::size_t, 10> kKeptColumns = {
    kSurface, 4, 5, 6, 7, 8, 9, kBaseForm, kPronunciation, kReading};

// EUC-JP decodes a few JIS X 0208 characters to other code points than code page 932
// uses for the very same characters; without this fold every entry holding "～" or "−"
// would count as impossible in Shift-JIS.
char16_t ToCodePage932Form(char16_t c) {
  switch (c) {
    case u'\u301C':
      return u'\uFF5E';  // WAVE DASH ⇒ FULLWIDTH TILDE
    case u'\u2016':
      return u'\u2225';  // DOUBLE VERTICAL LINE ⇒ PARALLEL TO
    case u'\u2212':
      return u'\uFF0D';  // MINUS SIGN ⇒ FULLWIDTH HYPHEN-MINUS
    case u'\u2014':
      return u'\u2015';  // EM DASH ⇒ HORIZONTAL BAR
    case u'\u00A2':
      return u'\uFFE0';  // CENT SIGN
    case u'\u00A3':
      return u'\uFFE1';  // POUND SIGN
    case u'\u00AC':
      return u'\uFFE2';  // NOT SIGN
    default:
      return c;
  }
}

std::optional<std::u16string> Decode(std::string_view bytes, InputEncoding from) {
  switch (from) {
    case InputEncoding::kEucJp:
      return TryDecode(bytes, "EUC-JP");
    case InputEncoding::kUtf8:
      return TryDecode(bytes, "UTF-8");
    case InputEncoding::kShiftJis:
      return TryDecode(bytes, "windows-31j");
  }
  return std::nullopt;
}

// MeCab's cost column: a decimal integer, perhaps negative.
std::optional<long> ParseCost(std::u16string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long value = 0;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == u'-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + (text[i] - u'0');
  }
  return negative ? -value : value;
}

}  // namespace

std::vector<std::u16string> SplitCsvRecord(std::u16string_view record) {
  std::vector<std::u16string> fields;
  std::size_t i = 0;
  while (true) {
    std::u16string field;
    if (i < record.size() && record[i] == u'"') {
      ++i;
      while (i < record.size()) {
        if (record[i] == u'"') {
          if (i + 1 < record.size() && record[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += record[i++];
      }
    }
    // Unquoted text, or whatever follows a closing quote up to the next comma.
    while (i < record.size() && record[i] != u',') field += record[i++];
    fields.push_back(std::move(field));
    if (i >= record.size()) break;
    ++i;  // the comma
  }
  return fields;
}

void MecabImporter::AddFile(std::string_view bytes) {
  // UTF-8 files from some editors start with a byte order mark.
  if (m_from == InputEncoding::kUtf8 && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // CR and LF never occur inside a character of these encodings, so the raw bytes split.
  for (const std::string& raw : SplitLines(bytes)) {
    if (raw.empty()) continue;
    ++m_counts.entries;
    const std::optional<std::u16string> record = Decode(raw, m_from);
    if (!record) {
      ++m_counts.undecodable;
      continue;
    }
    AddRecord(*record);
  }
}

void MecabImporter::AddRecord(std::u16string_view record) {
  const std::vector<std::u16string> fields = SplitCsvRecord(record);
  if (fields.size() < kColumnCount) {
    ++m_counts.too_few_columns;
    return;
  }
  if (fields[kReading].empty() || fields[kReading] == u"*") {
    ++m_counts.no_reading;
    return;
  }
  std::u16string line;
  for (const std::size_t column : kKeptColumns) {
    if (fields[column].find(u',') != std::u16string::npos) {
      ++m_counts.comma_in_field;
      return;
    }
    line += fields[column];
    line += u',';
  }
  for (char16_t& c : line) c = ToCodePage932Form(c);
  std::optional<std::string> encoded = TryEncodeShiftJis(line);
  if (!encoded) {
    ++m_counts.not_shift_jis;
    return;
  }
  const std::optional<long> cost = ParseCost(fields[kCost]);
  const auto [seen, inserted] = m_seen.try_emplace(*encoded, m_lines.size());
  if (!inserted) {
    ++m_counts.duplicates;
    std::optional<long>& kept = m_costs[seen->second];
    if (cost && (!kept || *cost < *kept)) kept = cost;
    return;
  }
  m_lines.push_back(*std::move(encoded));
  m_costs.push_back(cost);
  ++m_counts.written;
}

std::string MecabImporter::CommonnessBytes(const WeightList* weights) const {
  // Keyed by the fields as the dictionary will be read back: decoded from the written bytes.
  std::vector<std::u16string> lines;
  lines.reserve(m_lines.size());
  std::vector<CommonnessRecord> records;
  records.reserve(m_lines.size());
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const std::u16string_view line = lines.emplace_back(DecodeShiftJis(m_lines[i]));
    const std::u16string_view body = line.substr(0, line.size() - 1);  // the final comma
    const std::u16string_view surface = body.substr(0, body.find(u','));
    const std::u16string_view reading = body.substr(body.rfind(u',') + 1);
    records.push_back({surface, reading, m_costs[i],
                       weights != nullptr ? weights->Find(surface, reading) : std::nullopt});
  }
  return dictionary::CommonnessBytes(records);
}

}  // namespace tovanel::dictionary
