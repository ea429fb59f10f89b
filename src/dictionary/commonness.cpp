#include "dictionary/commonness.h"

#include "dictionary/errors.h"
#include "dictionary/stringlist.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tovanel::dictionary {

namespace {

constexpr std::string_view kMagic = "TVNCOST1";
constexpr std::size_t kRecordSize = 12;

template <typename T>
void AppendLittleEndian(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
  }
}

template <typename T>
T ReadLittleEndian(const char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return static_cast<T>(value);
}

}  // namespace

std::string CommonnessFilePath(std::string_view dictionary_path) {
  const std::size_t slash = dictionary_path.rfind('/');
  const std::size_t dot = dictionary_path.rfind('.');
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
  return std::string(has_extension ? dictionary_path.substr(0, dot) : dictionary_path) + ".cost";
}

std::uint64_t CommonnessTable::KeyOf(std::u16string_view surface, std::u16string_view reading) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  const auto add = [&](char16_t unit) {
    hash ^= unit;
    hash *= 0x100000001B3ull;
  };
  for (const char16_t unit : surface) add(unit);
  add(u'\uFFFF');
  for (const char16_t unit : reading) add(unit);
  return hash;
}

std::string CommonnessBytes(const std::vector<CommonnessRecord>& records) {
  std::string bytes(kMagic);
  bytes.reserve(kMagic.size() + records.size() * kRecordSize);
  for (const CommonnessRecord& record : records) {
    AppendLittleEndian(bytes, CommonnessTable::KeyOf(record.surface, record.reading));
    const std::int32_t cost =
        record.cost
            ? static_cast<std::int32_t>(std::clamp<long>(*record.cost, INT32_MIN + 1, INT32_MAX))
            : CommonnessTable::kNoCost;
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(cost));
  }
  return bytes;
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
  if (!bytes.starts_with(kMagic) || (bytes.size() - kMagic.size()) % kRecordSize != 0) return table;
  const std::size_t count = (bytes.size() - kMagic.size()) / kRecordSize;
  table.m_keys.resize(count);
  table.m_costs.resize(count);
  const char* record = bytes.data() + kMagic.size();
  for (std::size_t i = 0; i < count; ++i, record += kRecordSize) {
    table.m_keys[i] = ReadLittleEndian<std::uint64_t>(record);
    table.m_costs[i] = static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(record + 8));
  }
  return table;
}

std::optional<long> CommonnessTable::Find(std::size_t line, std::u16string_view surface,
                                          std::u16string_view reading) {
  if (m_keys.empty()) return std::nullopt;
  const std::uint64_t key = KeyOf(surface, reading);
  if (line < m_keys.size() && m_keys[line] == key && m_costs[line] != kNoCost) {
    return m_costs[line];
  }
  if (!m_by_key_made) {
    m_by_key.reserve(m_keys.size());
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
      if (m_costs[i] == kNoCost) continue;
      const auto [it, inserted] = m_by_key.emplace(m_keys[i], m_costs[i]);
      if (!inserted) it->second = std::min(it->second, m_costs[i]);
    }
    m_by_key_made = true;
  }
  const auto it = m_by_key.find(key);
  if (it == m_by_key.end()) return std::nullopt;
  return it->second;
}

}  // namespace tovanel::dictionary
