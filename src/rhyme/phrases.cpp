/*
 * Holds a sorted, tab-separated phrase list as one block of text and finds phrases in it by binary
 * search or by a full pass. Parse checks the whole text and records where each line starts, where
 * its tabs are and its weight; Line, At and Find then work from those offsets without parsing
 * again. Offsets rather than pointers are kept, so they still hold when the table is moved. The
 * phrases handed out are views into the table's text and must not outlive it.
 */
#include "rhyme/phrases.h"

#include "dictionary/datafolder.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace tovanel::rhyme {

namespace {

using dictionary::Utf16ToUtf8;

// The line's six fields, or none where the line is not of that form (the weight a whole
// number, the words and readings not empty).
std::optional<Phrase> FieldsOf(std::string_view line) {
  std::string_view fields[6];
  std::size_t from = 0;
  for (int field = 0; field < 6; ++field) {
    // The sixth field has no tab after it and runs to the end of the line; a tab left inside it
    // would mean a seventh field, refused below.
    const std::size_t tab = field < 5 ? line.find('\t', from) : line.size();
    if (tab == std::string_view::npos) return std::nullopt;
    fields[field] = line.substr(from, tab - from);
    from = tab + 1;
  }
  if (fields[5].find('\t') != std::string_view::npos) return std::nullopt;
  Phrase phrase{fields[0], fields[1], fields[2], 0, fields[4], fields[5]};
  const std::string_view weight = fields[3];
  const auto [end, error] =
      std::from_chars(weight.data(), weight.data() + weight.size(), phrase.weight);
  // The number must fill its field: 12x stops early and an empty field is an error, so both refuse
  // the line.
  if (error != std::errc() || end != weight.data() + weight.size()) return std::nullopt;
  if (phrase.first.empty() || phrase.second.empty() || phrase.first_reading.empty() ||
      phrase.second_reading.empty()) {
    return std::nullopt;
  }
  return phrase;
}

// The closing tab makes a search match whole fields, so that a word is not found as the beginning
// of a longer one. An empty particle gives two tabs in a row.
std::string KeyOf(std::u16string_view first, std::u16string_view particle) {
  return Utf16ToUtf8(first) + '\t' + Utf16ToUtf8(particle) + '\t';
}

}  // namespace

PhraseTable PhraseTable::Parse(std::string text) {
  PhraseTable table;
  table.m_text = std::move(text);
  const std::string_view all = table.m_text;
  // Line starts are kept in 32 bits, so a longer text gives an empty table.
  if (all.size() >= UINT32_MAX) return {};
  std::string_view before;
  const auto lines = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
  table.m_lines.reserve(lines);
  table.m_fields.reserve(lines);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(at, end - at);
    // Checked once here, so that a search may trust the order and the fields.
    const std::optional<Phrase> phrase = FieldsOf(line);
    // One bad line, even a blank one between others, empties the whole table. The order is by
    // bytes, as LowerBound compares; equal lines may follow each other. Tab offsets are kept in 16
    // bits, hence the limit on length.
    if (!phrase || line < before || line.size() > UINT16_MAX) return {};
    table.m_lines.push_back(static_cast<std::uint32_t>(at));
    Fields fields{{}, phrase->weight};
    const auto offset = [&](std::string_view part) {
      return static_cast<std::uint16_t>(part.data() - line.data());
    };
    // Each entry is the offset of a tab within its line: for a, b, c, -5, d, e the tabs are at 1,
    // 3, 5, 8 and 10. The last two are found from the readings' starts, since the weight is kept
    // as a number and not as a view.
    fields.tabs[0] = static_cast<std::uint16_t>(offset(phrase->first) + phrase->first.size());
    fields.tabs[1] = static_cast<std::uint16_t>(offset(phrase->particle) + phrase->particle.size());
    fields.tabs[2] = static_cast<std::uint16_t>(offset(phrase->second) + phrase->second.size());
    fields.tabs[3] = static_cast<std::uint16_t>(offset(phrase->first_reading) - 1);
    fields.tabs[4] = static_cast<std::uint16_t>(offset(phrase->second_reading) - 1);
    table.m_fields.push_back(fields);
    before = line;
    at = end + 1;
  }
  return table;
}

const PhraseTable& PhraseTable::ForProcess() {
  // Read on the first call and kept until the process ends; a missing, unreadable or malformed
  // list leaves an empty table.
  static const PhraseTable table = [] {
    try {
      const std::string path = dictionary::FindDataFolders().data + "dic/phrases.tsv";
      if (!std::filesystem::exists(path)) return PhraseTable();
      return Parse(dictionary::ReadFileBytes(path));
    } catch (const std::exception&) {
      // Without the list two-word rhymes are in the order of their rhyme alone, as before.
      return PhraseTable();
    }
  }();
  return table;
}

std::string_view PhraseTable::Line(std::size_t at) const {
  const std::string_view all = m_text;
  const std::size_t start = m_lines[at];
  const std::size_t end = at + 1 < m_lines.size() ? m_lines[at + 1] - 1 : all.size();
  const std::string_view line = all.substr(start, end - start);
  // Other lines end just before the next start less one; only the last can still carry its
  // newline.
  return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

std::size_t PhraseTable::LowerBound(std::string_view key) const {
  std::size_t low = 0;
  std::size_t high = m_lines.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // Comparing only as many bytes as the key has keeps the lines in order, so the result is the
    // first line that begins with the key, if one does.
    if (Line(middle).substr(0, key.size()) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::optional<int> PhraseTable::Find(std::u16string_view first, std::u16string_view particle,
                                     std::u16string_view second) const {
  const std::string key = KeyOf(first, particle) + Utf16ToUtf8(second) + '\t';
  const std::size_t at = LowerBound(key);
  if (at == m_lines.size() || !Line(at).starts_with(key)) return std::nullopt;
  // Where several lines share the three words, with different readings say, this is the weight of
  // the first in byte order.
  return m_fields[at].weight;
}

Phrase PhraseTable::At(std::size_t at) const {
  const std::string_view line = Line(at);
  const Fields& fields = m_fields[at];
  const auto field = [&](int n) {
    // A field lies between two tabs, the first starting at 0 and the last ending with the line. In
    // the line a, b, c, -5, d, e field 4 runs from 8 + 1 to 10, which is d.
    const std::size_t from = n == 0 ? 0 : fields.tabs[n - 1] + 1u;
    const std::size_t to = n < 5 ? fields.tabs[n] : line.size();
    return line.substr(from, to - from);
  };
  // Fields 0-2, then the weight (between tabs 2 and 3), then the readings (fields 4 and 5).
  return {field(0), field(1), field(2), fields.weight, field(4), field(5)};
}

void PhraseTable::ForEach(const std::function<void(const Phrase&)>& visit) const {
  for (std::size_t at = 0; at < m_lines.size(); ++at) visit(At(at));
}

}  // namespace tovanel::rhyme
