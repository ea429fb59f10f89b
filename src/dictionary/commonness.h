// The commonness file beside a dictionary: MeCab's word cost of each line the importer wrote
// (lower is more common), so rhymes can put everyday words first. Binary, little-endian:
// "TVNCOST1", then one 12-byte record per dictionary line in the dictionary's order: the
// 64-bit key of the line's surface and reading (KeyOf), and the cost as a 32-bit integer
// (kNoCost where the source had none).
// Keyed by surface and reading, the file still serves a dictionary merged from or replacing
// the imported one; the dictionary file itself is left as it is. Loading it is one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovanel::dictionary {

// "dic/naist-jdic_sjis.csv" ⇒ "dic/naist-jdic_sjis.cost"; "dic/words" ⇒ "dic/words.cost".
std::string CommonnessFilePath(std::string_view dictionary_path);

struct CommonnessRecord {
  std::u16string_view surface;  // the line's first field
  std::u16string_view reading;  // its last field
  std::optional<long> cost;
};

// The file's bytes for these records, in the dictionary's line order.
std::string CommonnessBytes(const std::vector<CommonnessRecord>& records);

// The costs of one commonness file, looked up per dictionary line.
class CommonnessTable {
 public:
  static constexpr std::int32_t kNoCost = INT32_MIN;

  // An empty table (no costs).
  CommonnessTable() = default;

  // Reads the file; a missing, unreadable or malformed file gives an empty table, since costs
  // only refine an order.
  static CommonnessTable Load(const std::string& path);
  static CommonnessTable FromBytes(std::string_view bytes);

  // FNV-1a over the UTF-16 units of surface, a U+FFFF (no character) and reading.
  static std::uint64_t KeyOf(std::u16string_view surface, std::u16string_view reading);

  // The cost of the dictionary's line number `line` with this surface and reading: the
  // record of that number when its key is theirs (the imported dictionary itself), else the
  // lowest cost of any record with their key. Not thread-safe (makes its map on first need).
  std::optional<long> Find(std::size_t line, std::u16string_view surface,
                           std::u16string_view reading);

  bool Empty() const { return m_keys.empty(); }

 private:
  std::vector<std::uint64_t> m_keys;
  std::vector<std::int32_t> m_costs;
  std::unordered_map<std::uint64_t, std::int32_t> m_by_key;  // lowest cost per key
  bool m_by_key_made = false;
};

}  // namespace tovanel::dictionary
