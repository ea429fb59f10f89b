#include "dictionary/commonness.h"

#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/stringlist.h"

#include <charconv>

namespace tovanel::dictionary {

namespace {

// A cost is a plain decimal integer, perhaps negative.
std::optional<long> ParseCost(std::u16string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::string ascii;
  for (const char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string CommonnessFilePath(std::string_view dictionary_path) {
  const std::size_t slash = dictionary_path.rfind('/');
  const std::size_t dot = dictionary_path.rfind('.');
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
  return std::string(has_extension ? dictionary_path.substr(0, dot) : dictionary_path) + ".cost";
}

CommonnessTable CommonnessTable::Load(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const Error&) {
    return {};
  }
  return FromBytes(bytes);
}

CommonnessTable CommonnessTable::FromBytes(std::string_view bytes) {
  CommonnessTable table;
  table.m_text = DecodeShiftJis(bytes);
  const std::u16string_view text = table.m_text;
  table.m_records.reserve(bytes.size() / 16);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = text.substr(start, end - start);
    const std::size_t comma = line.find(u',');
    const std::size_t last = line.rfind(u',');
    if (comma != std::u16string_view::npos && last > comma) {
      // A record without a cost still keeps the records in step with the lines.
      const std::u16string_view cost_text = line.substr(last + 1);
      const std::optional<long> cost = ParseCost(cost_text);
      if (cost || cost_text.empty()) {
        table.m_records.push_back({start, start + comma, start + last, cost});
      }
    }
    start = end + 1;
    if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n') {
      ++start;
    }
  }
  return table;
}

std::u16string_view CommonnessTable::Surface(const Record& r) const {
  return std::u16string_view(m_text).substr(r.start, r.comma - r.start);
}

std::u16string_view CommonnessTable::Reading(const Record& r) const {
  return std::u16string_view(m_text).substr(r.comma + 1, r.key_end - r.comma - 1);
}

std::optional<long> CommonnessTable::Find(std::size_t line, std::u16string_view surface,
                                          std::u16string_view reading) {
  if (line < m_records.size()) {
    const Record& record = m_records[line];
    if (Surface(record) == surface && Reading(record) == reading && record.cost) return record.cost;
  }
  if (m_records.empty()) return std::nullopt;
  if (!m_by_key_made) {
    m_by_key.reserve(m_records.size());
    for (const Record& record : m_records) {
      const std::u16string_view key =
          std::u16string_view(m_text).substr(record.start, record.key_end - record.start);
      if (!record.cost) continue;
      const auto [it, inserted] = m_by_key.emplace(key, *record.cost);
      if (!inserted && *record.cost < it->second) it->second = *record.cost;
    }
    m_by_key_made = true;
  }
  std::u16string key(surface);
  key += u',';
  key += reading;
  const auto it = m_by_key.find(key);
  if (it == m_by_key.end()) return std::nullopt;
  return it->second;
}

}  // namespace tovanel::dictionary
