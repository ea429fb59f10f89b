/*
 * Builds key tables in which a rhyme key can be looked up from its front or, through its reversed
 * text, from its end. TableOf reduces each full key, has KeyNumbers number the distinct results,
 * groups the full keys' ids under them, sorts with SortKeys and hands the lists to KeyTable, which
 * flattens the strings. Sorting orders ids beside the keys and never moves the keys, so ids stay
 * valid throughout. A requested stop leaves a table empty or unsorted without an error, so the
 * caller has to check the token before using it.
 */
#include "rhyme/keytable.h"

#include "rhyme/mora.h"
#include "rhyme/score.h"

#include <array>
#include <utility>

namespace tovanel::rhyme::detail {

// Packs the first letters at three bits each, left-aligned so that a shorter key sorts before its
// extensions: "ai" gives 3 * 8 + 5 = 29, shifted up by 3 * 19 = 57 bits. The digits rise in the
// letters' character order, so codes order keys as their text does.
std::uint64_t PrefixCode(std::string_view key) {
  static constexpr auto kDigits = [] {
    std::array<std::uint8_t, 128> digits{};
    digits['N'] = 1;
    digits['Q'] = 2;
    digits['a'] = 3;
    digits['e'] = 4;
    digits['i'] = 5;
    digits['o'] = 6;
    digits['u'] = 7;
    return digits;
  }();
  const std::size_t letters = std::min(key.size(), kCodeLetters);
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < letters; ++i) {
    code = code << 3 | kDigits[static_cast<unsigned char>(key[i]) & 0x7F];
  }
  return code << (3 * (kCodeLetters - letters));
}

KeyNumbers::KeyNumbers(std::vector<std::string>& keys) : m_keys(keys) { m_short.reserve(1 << 15); }

std::uint32_t KeyNumbers::Number(std::string_view key) {
  const auto number = [&](auto& map, auto map_key) {
    const auto [it, inserted] = map.try_emplace(std::move(map_key), Next());
    if (inserted) m_keys.emplace_back(key);
    return it->second;
  };
  // Up to 21 letters the code alone tells keys of the seven letters apart; longer keys can share
  // one and are looked up by their text.
  if (key.empty() || key.size() > kCodeLetters) return number(m_long, std::string(key));
  return number(m_short, PrefixCode(key));
}

namespace {

// One text of the keys and where each begins, ending with the text's size.
void Flatten(const std::vector<std::string>& keys, std::vector<char>& chars,
             std::vector<std::uint32_t>& offsets) {
  std::size_t size = 0;
  for (const std::string& key : keys) size += key.size();
  chars.reserve(size);
  offsets.reserve(keys.size() + 1);
  for (const std::string& key : keys) {
    offsets.push_back(static_cast<std::uint32_t>(chars.size()));
    chars.insert(chars.end(), key.begin(), key.end());
  }
  // The closing offset lets key k end where k + 1 begins: "a" and "ou" give "aou" with 0, 1, 3.
  offsets.push_back(static_cast<std::uint32_t>(chars.size()));
}

// Thrown out of a sort's comparison to end the sort once a stop is requested.
struct SortStopped {};

}  // namespace

KeyTable::KeyTable(KeyLists&& lists) {
  Flatten(lists.keys, m_owned.key_chars, m_owned.key_offsets);
  Flatten(lists.reversed, m_owned.reversed_chars, m_owned.reversed_offsets);
  m_owned.forward = std::move(lists.forward);
  m_owned.backward = std::move(lists.backward);
  m_owned.first = std::move(lists.first);
  m_owned.members = std::move(lists.members);
  m_owned.plain = std::move(lists.plain);
  // The views are set only after every move and point into m_owned, whose vectors must not change
  // size afterwards.
  keys = {m_owned.key_chars, m_owned.key_offsets};
  reversed = {m_owned.reversed_chars, m_owned.reversed_offsets};
  forward = m_owned.forward;
  backward = m_owned.backward;
  first = m_owned.first;
  members = m_owned.members;
  plain = m_owned.plain;
}

void SortKeys(KeyLists& table, const std::stop_token& stop) {
  StopPoll stopped(stop);
  const std::size_t count = table.keys.size();
  table.reversed.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (stopped()) return;
    table.reversed[k].assign(table.keys[k].rbegin(), table.keys[k].rend());
  }
  table.forward.resize(count);
  table.backward.resize(count);
  for (std::size_t k = 0; k < count; ++k)
    table.forward[k] = table.backward[k] = static_cast<std::uint32_t>(k);
  // Codes decide nearly every comparison; only keys alike in their first 21 letters are compared
  // in full.
  // Code and id side by side: a comparison reads no other memory.
  struct Coded {
    std::uint64_t code;
    std::uint32_t id;
  };
  const auto sort = [&](std::vector<std::uint32_t>& order, const std::vector<std::string>& text) {
    std::vector<Coded> coded(count);
    for (std::size_t k = 0; k < count; ++k)
      coded[k] = {PrefixCode(text[k]), static_cast<std::uint32_t>(k)};
    std::sort(coded.begin(), coded.end(), [&](const Coded& a, const Coded& b) {
      // Leaves before the loop below writes the order, which then keeps its ids in plain counting
      // order.
      if (stopped()) throw SortStopped{};
      if (a.code != b.code) return a.code < b.code;
      return text[a.id] < text[b.id];
    });
    for (std::size_t k = 0; k < count; ++k) order[k] = coded[k].id;
  };
  try {
    sort(table.forward, table.keys);
    sort(table.backward, table.reversed);
  } catch (const SortStopped&) {
    // Left unsorted: the build is given up.
  }
}

std::unique_ptr<KeyTable> TableWithoutNq(const std::vector<std::string>& full,
                                         const std::stop_token& stop) {
  return TableOf(
      full, [](std::string_view key) { return WithoutNq(key); }, stop);
}

std::unique_ptr<KeyTable> TableOfSkeletons(const std::vector<std::string>& full,
                                           const std::stop_token& stop) {
  return TableOf(
      full, [](std::string_view key) { return Skeleton(key); }, stop);
}

std::unique_ptr<KeyTable> TableOf(const std::vector<std::string>& full,
                                  const std::function<std::string(std::string_view)>& reduce,
                                  const std::stop_token& stop) {
  KeyLists table;
  KeyNumbers numbers(table.keys);
  std::vector<std::uint32_t> stripped_of(full.size());
  StopPoll stopped(stop);
  for (std::size_t k = 0; k < full.size(); ++k) {
    // A stop yields an empty table, not null.
    if (stopped()) return std::make_unique<KeyTable>();
    // Full keys 0 "aNi" and 1 "ai" both reduce to "ai" without N and Q, so they share one number
    // and become members of one key.
    stripped_of[k] = numbers.Number(reduce(full[k]));
  }
  GroupMembers(table, full.size(), [&](std::size_t k) { return stripped_of[k]; });
  SortKeys(table, stop);
  return std::make_unique<KeyTable>(std::move(table));
}

}  // namespace tovanel::rhyme::detail
