// The commonness file beside a dictionary: for each line the importer wrote, MeCab's word cost
// (lower is more common: a parsing cost, nearly flat across rare and everyday words) and the
// word's weight from a frequency list (higher is more common: 100 × a log10 word
// probability, see scripts/make-commonness), so rhymes can put everyday words first.
// Binary, little-endian: "TVNCOST3", then one 16-byte record per dictionary line in the
// dictionary's order: the 64-bit key of the line's surface and reading (KeyOf), the cost and
// the weight as 32-bit integers (kNone where the source had none), then the XXH3 of all before
// it. Files of the older forms, "TVNCOST2" (the same without the checksum) and "TVNCOST1"
// (12-byte records of key and cost), are still read.
// Keyed by surface and reading, the file still serves a dictionary merged from or replacing
// the imported one; the dictionary file itself is left as it is.
#pragma once

#include "dictionary/bigbuffer.h"

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::dictionary {

// "dic/naist-jdic_sjis.csv" ⇒ "dic/naist-jdic_sjis.cost"; "dic/words" ⇒ "dic/words.cost".
std::string CommonnessFilePath(std::string_view dictionary_path);

struct CommonnessRecord {
  std::u16string_view surface;  // the line's first field
  std::u16string_view reading;  // its last field
  std::optional<long> cost;
  std::optional<long> weight = std::nullopt;
};

// The file's bytes for these records, in the dictionary's line order.
std::string CommonnessBytes(const std::vector<CommonnessRecord>& records);

// A word shown only when asked for (vulgar or derogatory, or sensitive and not common) carries
// its mark in its weight: the weight lies kMarkedWeight below its own, far below any frequency
// (-800..+200), in the frequency list and so in the commonness file. A reader that knows of
// the mark takes it off again (rhyme: the word is left out unless asked for).
//   ザーメン weight -690 ⇒ -1000690 in the list and the file
inline constexpr long kMarkedWeight = -1'000'000;
inline bool IsMarkedWeight(long weight) { return weight <= kMarkedWeight / 2; }

// A frequency list: the weight of each surface and katakana reading (by KeyOf). Read from
// UTF-8 text, one word a line: surface TAB reading TAB weight (a whole number, higher for
// more common words); a reading in hiragana counts as its katakana. Lines of another shape
// are skipped and counted.
struct WeightList {
  absl::flat_hash_map<std::uint64_t, std::int32_t> weights;
  std::size_t skipped = 0;

  static WeightList FromText(std::string_view utf8);
  std::optional<long> Find(std::u16string_view surface, std::u16string_view reading) const;
};

// The costs and weights of one commonness file, looked up per dictionary line.
class CommonnessTable {
 public:
  static constexpr std::int32_t kNone = INT32_MIN;
  static constexpr std::int32_t kNoCost = kNone;
  // A file holds one record per dictionary line; one of more than this many records is no
  // commonness file and is not read (a sparse file of 100 GB would otherwise be held whole).
  static constexpr std::size_t kMaxRecords = std::size_t{1} << 24;

  // An empty table (no costs).
  CommonnessTable() = default;

  // Reads the file. A missing, unreadable or malformed file gives an empty table, since
  // costs only refine an order, never part of one; every such file but a missing one with
  // Warning() saying why (one line): no regular file, too large to be a commonness file
  // (more than kMaxRecords records), changed while read, empty, cut short, damaged. Never
  // throws: it runs on worker threads.
  static CommonnessTable Load(const std::string& path) noexcept;
  // The table of a file's bytes; empty where they are no commonness file.
  static CommonnessTable FromBytes(std::string_view bytes);

  // FNV-1a over the UTF-16 units of surface, a U+FFFF (no character) and reading.
  static std::uint64_t KeyOf(std::u16string_view surface, std::u16string_view reading);

  // The cost (weight) of the dictionary's line number `line` with this surface and reading:
  // the record of that number when its key is theirs (the imported dictionary itself) and it
  // has one, else the lowest cost (highest weight) of any record with their key. Resolved
  // for every record when the table is made, so look-ups are read-only and may run on
  // several threads at once.
  std::optional<long> Find(std::size_t line, std::u16string_view surface,
                           std::u16string_view reading) const;
  std::optional<long> FindWeight(std::size_t line, std::u16string_view surface,
                                 std::u16string_view reading) const;
  // Both, for one hashing of the surface and reading.
  struct Found {
    std::optional<long> cost;
    std::optional<long> weight;
  };
  Found FindBoth(std::size_t line, std::u16string_view surface, std::u16string_view reading) const;

  bool Empty() const { return m_keys.empty(); }
  bool HasWeights() const { return m_has_weights; }
  // Why a file that exists was not used ("単語の頻度のファイル … は壊れています…"), or "".
  const std::string& Warning() const { return m_warning; }

 private:
  // FromBytes, with `flaw` saying why the bytes are no commonness file ("" when they are one).
  static CommonnessTable Parse(std::string_view bytes, std::string_view& flaw);
  // The best value of each key among the records that have one.
  class BestByKey {
   public:
    BestByKey(const LargeVector<std::uint64_t>& keys, const LargeVector<std::int32_t>& values,
              bool lowest);
    std::int32_t Find(std::uint64_t key) const;  // kNone when no record of the key has one

   private:
    absl::flat_hash_map<std::uint64_t, std::int32_t> m_best;
  };
  // A BestByKey made on first need: the imported dictionary itself, every line with a cost
  // of its own, never needs the costs' one.
  struct LazyBest {
    std::once_flag made;
    std::unique_ptr<const BestByKey> table;
  };
  static const BestByKey& Made(LazyBest& lazy, const LargeVector<std::uint64_t>& keys,
                               const LargeVector<std::int32_t>& values, bool lowest);
  // Gives every record without a value of its own its key's best (making the key table first,
  // from the values as read; where every record has one, the values stay as read and the
  // table is made only if a line not the record's own asks).
  static void Resolve(const LargeVector<std::uint64_t>& keys, LargeVector<std::int32_t>& values,
                      LazyBest& by_key, bool lowest);
  std::optional<long> FindIn(const LargeVector<std::int32_t>& values,
                             const std::unique_ptr<LazyBest>& by_key, bool lowest, std::size_t line,
                             std::uint64_t key) const;

  LargeVector<std::uint64_t> m_keys;
  LargeVector<std::int32_t> m_costs;    // resolved (see Resolve)
  LargeVector<std::int32_t> m_weights;  // resolved; empty in a file of the first form
  bool m_has_weights = false;
  // Lowest cost and highest weight per key: made from the records as read, before they are
  // resolved (see Resolve).
  std::unique_ptr<LazyBest> m_cost_by_key = std::make_unique<LazyBest>();
  std::unique_ptr<LazyBest> m_weight_by_key = std::make_unique<LazyBest>();
  std::string m_warning;
};

}  // namespace tovanel::dictionary
