// The rhyme index's key tables (internal to the rhyme layer): distinct sound keys numbered as
// first seen, then sorted forwards and by their reversed text, so that all keys with a given
// beginning or end form one range.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme::detail {

// A long loop of the build looks at its stop token through this every step, and so stops
// within 256 steps (a fraction of a millisecond): soon enough, at the cost of a counter.
class StopPoll {
 public:
  explicit StopPoll(const std::stop_token& stop) : m_stop(stop) {}
  bool operator()() { return (++m_steps & 255) == 0 && m_stop.stop_requested(); }

 private:
  const std::stop_token& m_stop;
  std::size_t m_steps = 0;
};

// The first 21 letters of a key as 3-bit digits, first letter highest, in the letters' own
// order (N Q a e i o u), 0 after the end: comparing codes compares the keys as far as they
// reach. A key of up to 21 letters is told apart from every other by its code alone.
inline constexpr std::size_t kCodeLetters = 21;
std::uint64_t PrefixCode(std::string_view key);

// Numbers distinct keys in the order first seen. Keys of up to 21 letters (nearly all) are
// looked up by their codes, a number each; longer ones (and "") by their text.
class KeyNumbers {
 public:
  explicit KeyNumbers(std::vector<std::string>& keys);
  std::uint32_t Number(std::string_view key);

 private:
  std::uint32_t Next() const { return static_cast<std::uint32_t>(m_keys.size()); }

  std::vector<std::string>& m_keys;
  absl::flat_hash_map<std::uint64_t, std::uint32_t> m_short;
  absl::flat_hash_map<std::string, std::uint32_t> m_long;
};

// Keys by id, all in one text: key k is chars[offsets[k], offsets[k + 1]).
struct KeyText {
  std::span<const char> chars;
  std::span<const std::uint32_t> offsets;  // one more than there are keys

  std::size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  std::string_view operator[](std::size_t id) const {
    return {chars.data() + offsets[id], offsets[id + 1] - offsets[id]};
  }
};

// A table's keys and arrays while they are being made.
struct KeyLists {
  std::vector<std::string> keys;        // by id
  std::vector<std::string> reversed;    // by id
  std::vector<std::uint32_t> forward;   // ids by key
  std::vector<std::uint32_t> backward;  // ids by reversed key
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> members;
  std::vector<std::uint32_t> plain;  // see KeyTable::plain
};

// Distinct keys with their members, over arrays that the table owns (a fresh build) or that
// lie in a mapped dictionary image.
struct KeyTable {
  KeyText keys;                             // by id
  KeyText reversed;                         // by id
  std::span<const std::uint32_t> forward;   // ids by key
  std::span<const std::uint32_t> backward;  // ids by reversed key
  // Members of key id k: members[first[k] .. first[k + 1]); line indexes in the table of full
  // keys, ids of full keys in the table without N and Q.
  std::span<const std::uint32_t> first;
  std::span<const std::uint32_t> members;
  // The full keys' table only: how many of key k's members come first as the lines a query
  // without proper nouns and forms admits (IsPlain). Both runs are in ascending order, so such
  // a query reads none of the lines it would turn away.
  std::span<const std::uint32_t> plain;

  KeyTable() = default;
  // Owns the made arrays, the keys flattened into one text each.
  explicit KeyTable(KeyLists&& lists);
  // The spans point into the owned arrays: the table stays where it was made.
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Ids whose key (forward) or reversed key (backward) begins with `prefix`.
  template <typename Visit>
  void ForEachWithPrefix(bool reversed_keys, std::string_view prefix, Visit visit) const {
    const std::span<const std::uint32_t> order = reversed_keys ? backward : forward;
    const KeyText& text = reversed_keys ? reversed : keys;
    auto it = std::lower_bound(
        order.begin(), order.end(), prefix,
        [&](std::uint32_t id, std::string_view p) { return text[id].compare(p) < 0; });
    for (; it != order.end() && text[*it].starts_with(prefix); ++it) visit(*it);
  }

  // The id of exactly this key, if any.
  std::optional<std::uint32_t> Find(std::string_view key) const {
    const auto it = std::lower_bound(
        forward.begin(), forward.end(), key,
        [&](std::uint32_t id, std::string_view k) { return keys[id].compare(k) < 0; });
    if (it == forward.end() || keys[*it] != key) return std::nullopt;
    return *it;
  }

 private:
  struct Owned {
    std::vector<char> key_chars, reversed_chars;
    std::vector<std::uint32_t> key_offsets, reversed_offsets, forward, backward, first, members,
        plain;
  };
  Owned m_owned;
};

// Counting sort of `count` members by their key: the CSR arrays of the table. The members of
// each key come in two runs, each in ascending order: those `is_plain` holds, counted in
// `plain`, then the rest.
template <typename KeyOfMember, typename IsPlainMember>
void GroupMembers(KeyLists& table, std::size_t count, KeyOfMember key_of, IsPlainMember is_plain) {
  table.first.assign(table.keys.size() + 1, 0);
  table.plain.assign(table.keys.size(), 0);
  for (std::size_t i = 0; i < count; ++i) {
    ++table.first[key_of(i) + 1];
    if (is_plain(i)) ++table.plain[key_of(i)];
  }
  for (std::size_t k = 0; k < table.keys.size(); ++k) table.first[k + 1] += table.first[k];
  table.members.resize(count);
  std::vector<std::uint32_t> fill_plain(table.first.begin(), table.first.end() - 1);
  std::vector<std::uint32_t> fill_rest(fill_plain);
  for (std::size_t k = 0; k < table.keys.size(); ++k) fill_rest[k] += table.plain[k];
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::uint32_t>& fill = is_plain(i) ? fill_plain : fill_rest;
    table.members[fill[key_of(i)]++] = static_cast<std::uint32_t>(i);
  }
}

// The same in one run: members in ascending order, no plain counts.
template <typename KeyOfMember>
void GroupMembers(KeyLists& table, std::size_t count, KeyOfMember key_of) {
  GroupMembers(table, count, key_of, [](std::size_t) { return true; });
  table.plain.clear();
}

// Fills `reversed`, `forward` and `backward` from the keys; leaves them unfinished once `stop`
// is requested.
void SortKeys(KeyLists& table, const std::stop_token& stop = {});

// A table of the full keys as `reduce` turns them, whose members are the ids of full keys;
// unfinished once `stop` is requested.
std::unique_ptr<KeyTable> TableOf(const std::vector<std::string>& full,
                                  const std::function<std::string(std::string_view)>& reduce,
                                  const std::stop_token& stop = {});

// The table of keys without N and Q.
std::unique_ptr<KeyTable> TableWithoutNq(const std::vector<std::string>& full,
                                         const std::stop_token& stop = {});

// The table of keys' skeletons (score.h).
std::unique_ptr<KeyTable> TableOfSkeletons(const std::vector<std::string>& full,
                                           const std::stop_token& stop = {});

}  // namespace tovanel::rhyme::detail
