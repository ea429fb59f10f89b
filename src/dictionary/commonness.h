// The commonness file beside a dictionary: MeCab's word cost of each line the importer wrote
// (lower is more common), so rhymes can put everyday words first. One record a line,
// "surface,reading,cost", Shift-JIS with CR LF, in the order of the dictionary's lines; the
// cost is empty where the source had none:
//   "素麺,ソウメン,5543"   "謎々,ナゾナゾ,"
// Records are keyed by surface and reading, so the file still serves a dictionary merged
// from or replacing the imported one; the dictionary file itself is left as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovanel::dictionary {

// "dic/naist-jdic_sjis.csv" ⇒ "dic/naist-jdic_sjis.cost"; "dic/words" ⇒ "dic/words.cost".
std::string CommonnessFilePath(std::string_view dictionary_path);

// The costs of one commonness file, looked up per dictionary line.
class CommonnessTable {
 public:
  // An empty table (no costs).
  CommonnessTable() = default;

  // Reads the file; a missing or unreadable file gives an empty table, since costs only
  // refine an order. Malformed records are skipped.
  static CommonnessTable Load(const std::string& path);
  // From the file's bytes.
  static CommonnessTable FromBytes(std::string_view bytes);

  // The cost of the dictionary's line number `line` with this surface and reading: the
  // record of that number when it has them (the imported dictionary itself), else the
  // lowest cost of any record with them. Not thread-safe (builds its map on first need).
  std::optional<long> Find(std::size_t line, std::u16string_view surface,
                           std::u16string_view reading);

  bool Empty() const { return m_records.empty(); }

 private:
  struct Record {
    std::size_t start;    // in m_text
    std::size_t comma;    // the comma between surface and reading
    std::size_t key_end;  // the comma before the cost
    std::optional<long> cost;
  };
  std::u16string_view Surface(const Record& r) const;
  std::u16string_view Reading(const Record& r) const;

  std::u16string m_text;
  std::vector<Record> m_records;
  // "surface,reading" ⇒ lowest cost; made on the first line that is not in step.
  std::unordered_map<std::u16string_view, long> m_by_key;
  bool m_by_key_made = false;
};

}  // namespace tovanel::dictionary
