#include "rhyme/rhymeindex.h"

#include "dictionary/encoding.h"
#include "search/collation.h"
#include "search/kana.h"

#include <queue>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace tovanel::rhyme {

// One dictionary line with a sound. Offsets are relative to the line's start; a line longer
// than 65,535 code units is no word and gets no sound.
struct RhymeIndex::Line {
  std::uint32_t start = 0;  // in the dictionary text
  std::uint32_t key = 0;    // id in m_keys
  std::int32_t cost = kUnknownCost;
  std::uint16_t surface_length = 0;  // the first field
  std::uint16_t reading_offset = 0;  // the last field, which the results are grouped by
  std::uint16_t reading_length = 0;
  std::uint8_t flags = 0;

  static constexpr std::int32_t kUnknownCost = std::numeric_limits<std::int32_t>::max();
  static constexpr std::uint8_t kProper = 1;      // holds 固有名詞
  static constexpr std::uint8_t kConjugated = 2;  // a conjugated form, not the dictionary form
};

// Distinct keys with their members, sorted forwards and by their reversed text, so that
// all keys with a given beginning or end form one range.
struct RhymeIndex::KeyTable {
  std::vector<std::string> keys;        // by id
  std::vector<std::string> reversed;    // by id
  std::vector<std::uint32_t> forward;   // ids by key
  std::vector<std::uint32_t> backward;  // ids by reversed key
  // Members of key id k: members[first[k] .. first[k + 1]); line indexes in the table of full
  // keys, ids of full keys in the table without N and Q.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> members;

  // Ids whose key (forward) or reversed key (backward) begins with `prefix`.
  template <typename Visit>
  void ForEachWithPrefix(bool reversed_keys, std::string_view prefix, Visit visit) const {
    const std::vector<std::uint32_t>& order = reversed_keys ? backward : forward;
    const std::vector<std::string>& text = reversed_keys ? reversed : keys;
    auto it = std::lower_bound(
        order.begin(), order.end(), prefix,
        [&](std::uint32_t id, std::string_view p) { return text[id].compare(p) < 0; });
    for (; it != order.end() && std::string_view(text[*it]).starts_with(prefix); ++it) visit(*it);
  }

  // The id of exactly this key, if any.
  std::optional<std::uint32_t> Find(std::string_view key) const {
    const auto it = std::lower_bound(
        forward.begin(), forward.end(), key,
        [&](std::uint32_t id, std::string_view k) { return keys[id].compare(k) < 0; });
    if (it == forward.end() || keys[*it] != key) return std::nullopt;
    return *it;
  }
};

// Which keys an index for one query keeps: those that can answer it. Where the query or its
// options are not valid, none: Search then says why.
class RhymeIndex::KeyFilter {
 public:
  KeyFilter(const QueryAnalysis& query, const RhymeOptions& options)
      : m_kind(options.kind), m_ignore_nq(options.ignore_nq), m_pairs(options.pairs) {
    const std::string compared = m_ignore_nq ? WithoutNq(query.key) : query.key;
    const std::size_t wanted =
        options.morae <= 0 ? compared.size() : static_cast<std::size_t>(options.morae);
    m_valid = !compared.empty() && (m_kind == MatchKind::Exact || wanted <= compared.size());
    if (!m_valid) return;
    if (m_kind == MatchKind::Tail) m_target = compared.substr(compared.size() - wanted);
    if (m_kind == MatchKind::Head) m_target = compared.substr(0, wanted);
    if (m_kind == MatchKind::Exact) m_target = compared;
  }

  bool Admits(std::string_view key) const {
    if (!m_valid) return false;
    std::string stripped;
    if (m_ignore_nq) {
      stripped = WithoutNq(key);
      key = stripped;
    }
    // A word of a pair is the beginning or the end of the target.
    if (m_pairs) return key.size() >= 2 && (m_target.starts_with(key) || m_target.ends_with(key));
    switch (m_kind) {
      case MatchKind::Tail:
        return key.ends_with(m_target);
      case MatchKind::Head:
        return key.starts_with(m_target);
      case MatchKind::Exact:
        return key == m_target;
    }
    return false;
  }

 private:
  MatchKind m_kind;
  bool m_ignore_nq;
  bool m_pairs;
  bool m_valid = false;
  std::string m_target;
};

namespace {

using Line = RhymeIndex::Line;
using KeyTable = RhymeIndex::KeyTable;
using KeyFilter = RhymeIndex::KeyFilter;

constexpr std::u16string_view kProperNoun = u"固有名詞";
// Symbols (Φ read ファイ, ※ read コメ) are no everyday words either: they come in with the
// proper nouns.
constexpr std::u16string_view kSymbolField = u",記号,";
constexpr std::u16string_view kBaseForm = u"基本形";
// Fields of our own line shape: surface, pos ×4, conjugation type, conjugation form, base,
// pronunciation, reading. Only in that shape is there a conjugation form to look at.
constexpr std::size_t kOwnShapeFields = 10;
constexpr std::size_t kConjugationFormField = 6;

// The first 21 letters of a key as 3-bit digits, first letter highest, in the letters' own
// order (N Q a e i o u), 0 after the end: comparing codes compares the keys as far as they
// reach. A key of up to 21 letters is told apart from every other by its code alone.
constexpr std::size_t kCodeLetters = 21;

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

// Numbers distinct keys in the order first seen. Keys of up to 21 letters (nearly all) go
// into an open-addressing table of their codes; longer ones (and "") into a map.
class KeyNumbers {
 public:
  explicit KeyNumbers(std::vector<std::string>& keys) : m_keys(keys) { Resize(1 << 16); }

  std::uint32_t Number(std::string_view key) {
    if (key.empty() || key.size() > kCodeLetters) {
      const auto [it, inserted] = m_long.try_emplace(std::string(key), Next());
      if (inserted) m_keys.emplace_back(key);
      return it->second;
    }
    const std::uint64_t code = PrefixCode(key);
    for (std::size_t slot = Slot(code);; slot = (slot + 1) & m_mask) {
      if (m_codes[slot] == code) return m_ids[slot];
      if (m_codes[slot] == 0) {
        m_codes[slot] = code;
        m_ids[slot] = Next();
        m_keys.emplace_back(key);
        if (++m_used * 2 > m_codes.size()) Resize(m_codes.size() * 2);
        return static_cast<std::uint32_t>(m_keys.size() - 1);
      }
    }
  }

 private:
  std::uint32_t Next() const { return static_cast<std::uint32_t>(m_keys.size()); }
  // Codes of short keys have only their high bits set: mix all bits into the low ones.
  std::size_t Slot(std::uint64_t code) const {
    code ^= code >> 33;
    code *= 0xFF51AFD7ED558CCDull;
    code ^= code >> 33;
    return static_cast<std::size_t>(code) & m_mask;
  }
  void Resize(std::size_t size) {
    std::vector<std::uint64_t> codes(size, 0);
    std::vector<std::uint32_t> ids(size, 0);
    m_mask = size - 1;
    for (std::size_t i = 0; i < m_codes.size(); ++i) {
      if (m_codes[i] == 0) continue;
      std::size_t slot = Slot(m_codes[i]);
      while (codes[slot] != 0) slot = (slot + 1) & m_mask;
      codes[slot] = m_codes[i];
      ids[slot] = m_ids[i];
    }
    m_codes.swap(codes);
    m_ids.swap(ids);
  }

  std::vector<std::string>& m_keys;
  std::vector<std::uint64_t> m_codes;  // 0: empty (no key has code 0: keys are not empty)
  std::vector<std::uint32_t> m_ids;
  std::size_t m_mask = 0;
  std::size_t m_used = 0;
  std::unordered_map<std::string, std::uint32_t> m_long;
};

// The lines of one stretch of the dictionary text, with keys numbered in that stretch.
struct Part {
  std::vector<Line> lines;
  std::vector<std::uint32_t> numbers;  // dictionary line number of each of `lines`
  std::vector<std::string> keys;
  std::uint32_t line_count = 0;   // every line of the stretch, with a sound or not
  std::uint32_t sound_count = 0;  // lines with a sound, kept or not
};

// Reads the lines of text[from, to), which begins at a line start and ends after a line break;
// keeps those with a sound that `filter` (where given) admits.
void ReadPart(std::u16string_view text, std::size_t from, std::size_t to, const KeyFilter* filter,
              Part& part) {
  if (filter == nullptr) {
    part.lines.reserve((to - from) / 40);
    part.numbers.reserve((to - from) / 40);
  }
  KeyNumbers key_numbers(part.keys);
  std::size_t commas[kOwnShapeFields + 2];
  std::string key;
  std::size_t start = from;
  while (start < to) {
    std::size_t end = start;
    std::size_t comma_count = 0;
    bool maybe_proper = false;  // holds the first character of 固有名詞 or 記号
    while (end < to && text[end] != u'\r' && text[end] != u'\n') {
      const char16_t c = text[end];
      if (c == u',') {
        if (comma_count < std::size(commas)) commas[comma_count] = end;
        ++comma_count;
      } else if (c == kProperNoun[0] || c == kSymbolField[1]) {
        maybe_proper = true;
      }
      ++end;
    }
    const std::size_t number = part.line_count++;
    const std::size_t next =
        end + (end + 1 < to && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    const std::u16string_view line = text.substr(start, end - start);
    const std::size_t line_start = start;
    start = next;
    if (line.empty() || line.size() > UINT16_MAX) continue;

    // The fields before a final comma; the reading is the last, the pronunciation before it.
    const bool final_comma = line.back() == u',';
    const std::u16string_view body = final_comma ? line.substr(0, line.size() - 1) : line;
    const std::size_t body_commas = comma_count - (final_comma ? 1 : 0);
    const std::size_t last_comma = body.rfind(u',');
    const std::size_t reading_offset = last_comma == std::u16string_view::npos ? 0 : last_comma + 1;
    const std::u16string_view reading = body.substr(reading_offset);
    std::u16string_view sound = reading;
    if (last_comma != std::u16string_view::npos) {
      const std::size_t before = body.rfind(u',', last_comma == 0 ? 0 : last_comma - 1);
      const std::size_t pronunciation_offset =
          (before == std::u16string_view::npos || before >= last_comma) ? 0 : before + 1;
      const std::u16string_view pronunciation =
          body.substr(pronunciation_offset, last_comma - pronunciation_offset);
      if (last_comma > 0 && IsSoundText(pronunciation)) sound = pronunciation;
    }
    if (!SoundKeyInto(sound, key)) continue;
    ++part.sound_count;
    if (filter != nullptr && !filter->Admits(key)) continue;

    Line record;
    record.start = static_cast<std::uint32_t>(line_start);
    record.surface_length = static_cast<std::uint16_t>(std::min(body.find(u','), body.size()));
    record.reading_offset = static_cast<std::uint16_t>(reading_offset);
    record.reading_length = static_cast<std::uint16_t>(reading.size());
    if (maybe_proper && (line.find(kProperNoun) != std::u16string_view::npos ||
                         line.find(kSymbolField) != std::u16string_view::npos)) {
      record.flags |= Line::kProper;
    }
    if (body_commas + 1 == kOwnShapeFields) {
      const std::size_t form_start = commas[kConjugationFormField - 1] + 1 - line_start;
      const std::size_t form_end = commas[kConjugationFormField] - line_start;
      const std::u16string_view form = line.substr(form_start, form_end - form_start);
      if (form != u"*" && form != kBaseForm) record.flags |= Line::kConjugated;
    }
    record.key = key_numbers.Number(key);
    part.lines.push_back(record);
    part.numbers.push_back(static_cast<std::uint32_t>(number));
  }
}

// Counting sort of `count` members by their key: the CSR arrays of the table.
template <typename KeyOfMember>
void GroupMembers(KeyTable& table, std::size_t count, KeyOfMember key_of) {
  table.first.assign(table.keys.size() + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++table.first[key_of(i) + 1];
  for (std::size_t k = 0; k < table.keys.size(); ++k) table.first[k + 1] += table.first[k];
  table.members.resize(count);
  std::vector<std::uint32_t> fill(table.first.begin(), table.first.end() - 1);
  for (std::size_t i = 0; i < count; ++i)
    table.members[fill[key_of(i)]++] = static_cast<std::uint32_t>(i);
}

void SortKeys(KeyTable& table) {
  const std::size_t count = table.keys.size();
  table.reversed.resize(count);
  for (std::size_t k = 0; k < count; ++k)
    table.reversed[k].assign(table.keys[k].rbegin(), table.keys[k].rend());
  table.forward.resize(count);
  table.backward.resize(count);
  for (std::size_t k = 0; k < count; ++k)
    table.forward[k] = table.backward[k] = static_cast<std::uint32_t>(k);
  // Codes decide nearly every comparison; only keys alike in their first 21 letters are compared
  // in full.
  const auto sort = [&](std::vector<std::uint32_t>& order, const std::vector<std::string>& text) {
    std::vector<std::uint64_t> codes(count);
    for (std::size_t k = 0; k < count; ++k) codes[k] = PrefixCode(text[k]);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (codes[a] != codes[b]) return codes[a] < codes[b];
      return text[a] < text[b];
    });
  };
  sort(table.forward, table.keys);
  sort(table.backward, table.reversed);
}

// The table of keys without N and Q, whose members are the ids of full keys.
std::unique_ptr<KeyTable> TableWithoutNq(const KeyTable& full) {
  auto table = std::make_unique<KeyTable>();
  KeyNumbers numbers(table->keys);
  std::vector<std::uint32_t> stripped_of(full.keys.size());
  for (std::size_t k = 0; k < full.keys.size(); ++k)
    stripped_of[k] = numbers.Number(WithoutNq(full.keys[k]));
  GroupMembers(*table, full.keys.size(), [&](std::size_t k) { return stripped_of[k]; });
  SortKeys(*table);
  return table;
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::optional<long> CostOf(std::int64_t cost) {
  if (cost >= Line::kUnknownCost) return std::nullopt;
  return static_cast<long>(cost);
}

}  // namespace

RhymeIndex::RhymeIndex() = default;
RhymeIndex::~RhymeIndex() = default;

std::size_t RhymeIndex::SoundLineCount() const { return m_sound_lines; }

std::shared_ptr<const RhymeIndex> RhymeIndex::Build(dictionary::SharedText dictionary_text,
                                                    const std::string& costs_path) {
  return Make(std::move(dictionary_text), costs_path, nullptr);
}

std::shared_ptr<const RhymeIndex> RhymeIndex::BuildFor(dictionary::SharedText dictionary_text,
                                                       const std::string& costs_path,
                                                       const QueryAnalysis& query,
                                                       const RhymeOptions& options) {
  const KeyFilter filter(query, options);
  return Make(std::move(dictionary_text), costs_path, &filter);
}

namespace {

// Shift-JIS katakana: 0x83 0x40..0x7E is ァ..ミ, 0x83 0x80..0x96 is ム..ヶ; ー is 0x81 0x5B.
// Appends the field's text to `out` when it is made only of these, else gives false. Neither a
// comma nor a line break is ever the second byte of a character, so fields split as bytes.
bool KatakanaOfShiftJis(std::string_view field, std::u16string& out) {
  out.clear();
  if (field.size() % 2 != 0) return false;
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
      return false;
    }
  }
  return true;
}

// The lines of a stretch of bytes whose sound the filter admits: their bytes, each followed by
// CR LF, and their numbers counted from the stretch's first line.
struct BytePart {
  std::string kept;
  std::vector<std::uint32_t> numbers;
  std::uint32_t line_count = 0;
  std::uint32_t sound_count = 0;
};

void ScanShiftJis(std::string_view bytes, const KeyFilter& filter, BytePart& part) {
  std::u16string pronunciation;
  std::u16string reading;
  std::string key;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // The splitting rule: CR LF, a lone CR or a lone LF ends a line. A CR is looked for only
    // before the next LF, so files without CRs are not searched to their end on every line.
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    end = std::min(end, bytes.substr(0, end).find('\r', start));
    std::size_t next = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') {
      ++next;
    }
    const std::uint32_t number = part.line_count++;
    const std::string_view line = bytes.substr(start, end - start);
    start = next;
    if (line.empty()) continue;
    const std::string_view body = line.back() == ',' ? line.substr(0, line.size() - 1) : line;
    const std::size_t last_comma = body.rfind(',');
    const std::string_view reading_bytes =
        last_comma == std::string_view::npos ? body : body.substr(last_comma + 1);
    bool have_sound = false;
    if (last_comma != std::string_view::npos && last_comma > 0) {
      const std::size_t before = body.rfind(',', last_comma - 1);
      const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
      if (KatakanaOfShiftJis(body.substr(from, last_comma - from), pronunciation) &&
          !pronunciation.empty()) {
        have_sound = SoundKeyInto(pronunciation, key);
        if (!have_sound) continue;  // a sound text without a sound: no fallback
      }
    }
    if (!have_sound) {
      if (!KatakanaOfShiftJis(reading_bytes, reading) || !SoundKeyInto(reading, key)) continue;
    }
    ++part.sound_count;
    if (!filter.Admits(key)) continue;
    part.kept += line;
    part.kept += "\r\n";
    part.numbers.push_back(number);
  }
}

}  // namespace

std::shared_ptr<const RhymeIndex> RhymeIndex::BuildForShiftJis(std::string_view bytes,
                                                               const std::string& costs_path,
                                                               const QueryAnalysis& query,
                                                               const RhymeOptions& options) {
  // A zero byte ends the text.
  bytes = bytes.substr(0, bytes.find('\0'));
  const KeyFilter filter(query, options);
  std::size_t middle = bytes.find('\n', bytes.size() / 2);
  middle = middle == std::string_view::npos ? bytes.size() : middle + 1;
  BytePart first;
  BytePart second;
  {
    std::jthread worker([&] { ScanShiftJis(bytes.substr(middle), filter, second); });
    ScanShiftJis(bytes.substr(0, middle), filter, first);
  }
  for (std::uint32_t& number : second.numbers) number += first.line_count;
  first.numbers.insert(first.numbers.end(), second.numbers.begin(), second.numbers.end());
  first.kept += second.kept;
  return Make(std::make_shared<const std::u16string>(dictionary::DecodeShiftJis(first.kept)),
              costs_path, nullptr, &first.numbers, first.sound_count + second.sound_count);
}

std::shared_ptr<const RhymeIndex> RhymeIndex::Make(
    dictionary::SharedText dictionary_text, const std::string& costs_path, const KeyFilter* filter,
    const std::vector<std::uint32_t>* numbers_in_file, std::size_t sound_lines) {
  auto index = std::make_shared<RhymeIndex>();
  index->m_text = std::move(dictionary_text);
  const std::u16string_view text = *index->m_text;
  if (text.size() > UINT32_MAX) throw RhymeError("the dictionary is too large for the rhyme index");

  // Two halves, split after a line break, read side by side.
  std::size_t middle = text.size() / 2;
  while (middle < text.size() && text[middle] != u'\n') ++middle;
  middle = std::min(middle + 1, text.size());
  Part first;
  Part second;
  {
    std::jthread worker([&] { ReadPart(text, middle, text.size(), filter, second); });
    ReadPart(text, 0, middle, filter, first);
  }
  index->m_sound_lines =
      numbers_in_file != nullptr ? sound_lines : first.sound_count + second.sound_count;

  // Costs on one thread while the keys of both halves are numbered as one on the other.
  dictionary::CommonnessTable costs;
  std::jthread cost_reader([&] {
    if (!costs_path.empty()) costs = dictionary::CommonnessTable::Load(costs_path);
  });

  auto keys = std::make_unique<KeyTable>();
  KeyNumbers numbering(keys->keys);
  for (const std::string& key : first.keys) numbering.Number(key);
  std::vector<std::uint32_t> renumber(second.keys.size());
  for (std::size_t k = 0; k < second.keys.size(); ++k)
    renumber[k] = numbering.Number(second.keys[k]);
  for (Line& line : second.lines) line.key = renumber[line.key];
  for (std::uint32_t& number : second.numbers) number += first.line_count;
  // Lines taken out of a larger file keep their numbers there, which the costs go by.
  if (numbers_in_file != nullptr) {
    for (std::uint32_t& number : first.numbers) number = (*numbers_in_file)[number];
    for (std::uint32_t& number : second.numbers) number = (*numbers_in_file)[number];
  }
  std::vector<Line>& lines = index->m_lines;
  lines = std::move(first.lines);
  lines.insert(lines.end(), second.lines.begin(), second.lines.end());
  std::vector<std::uint32_t> numbers = std::move(first.numbers);
  numbers.insert(numbers.end(), second.numbers.begin(), second.numbers.end());

  GroupMembers(*keys, lines.size(), [&](std::size_t i) { return lines[i].key; });
  {
    // The keys without N and Q only read the keys, which the sort leaves as they are.
    std::jthread sorter([&] { SortKeys(*keys); });
    index->m_keys_without_nq = TableWithoutNq(*keys);
  }
  index->m_keys = std::move(keys);

  cost_reader.join();
  if (!costs.Empty()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Line& line = lines[i];
      const std::u16string_view whole = text.substr(line.start);
      const std::optional<long> cost =
          costs.Find(numbers[i], whole.substr(0, line.surface_length),
                     whole.substr(line.reading_offset, line.reading_length));
      if (cost) {
        line.cost =
            static_cast<std::int32_t>(std::clamp<long>(*cost, INT32_MIN, Line::kUnknownCost - 1));
        ++index->m_costed;
      }
    }
  }
  return index;
}

namespace {

// One result in the making: the matching lines of one reading.
struct Group {
  std::u16string_view reading;  // katakana, as in the dictionary
  std::uint32_t key = 0;
  int matching = 0;
  std::int32_t cost = Line::kUnknownCost;
  std::uint32_t first_line = 0;
  std::vector<std::uint32_t> lines;
};

// Whether a key of `mora_count` morae lies in the options' mora range (0: that end open).
bool WithinMoraRange(int mora_count, const RhymeOptions& options) {
  return (options.min_morae == 0 || mora_count >= options.min_morae) &&
         (options.max_morae == 0 || mora_count <= options.max_morae);
}

bool Admitted(const Line& line, const RhymeOptions& options) {
  if (!options.proper && (line.flags & Line::kProper) != 0) return false;
  if (!options.forms && (line.flags & Line::kConjugated) != 0) return false;
  return true;
}

}  // namespace

RhymeAnswer RhymeIndex::Search(const QueryAnalysis& query, const RhymeOptions& options) const {
  if (query.key.empty()) throw RhymeError("the query has no mora to rhyme with");
  if (options.morae < 0) throw RhymeError("the number of morae to match cannot be negative");
  if (options.min_morae < 0 || options.max_morae < 0)
    throw RhymeError("a mora count cannot be negative");
  if (options.max_morae != 0 && options.min_morae > options.max_morae) {
    throw RhymeError("the mora range " + std::to_string(options.min_morae) + "-" +
                     std::to_string(options.max_morae) + " is upside down");
  }
  const KeyTable& table = options.ignore_nq ? *m_keys_without_nq : *m_keys;
  const std::string compared = options.ignore_nq ? WithoutNq(query.key) : query.key;
  if (compared.empty()) throw RhymeError("the query has no mora besides N and Q to rhyme with");
  const std::size_t wanted =
      options.morae == 0 ? compared.size() : static_cast<std::size_t>(options.morae);
  if (options.kind != MatchKind::Exact && wanted > compared.size()) {
    throw RhymeError(std::string(options.kind == MatchKind::Tail ? "the tail" : "the head") +
                     " of " + std::to_string(wanted) + " morae is longer than the query's " +
                     std::to_string(compared.size()));
  }
  if (m_sound_lines == 0) {
    throw RhymeError(
        "no line of the dictionary has a sound (a pronunciation or reading in katakana)");
  }
  const std::u16string_view text = *m_text;
  const auto reading_of = [&](const Line& line) {
    return text.substr(line.start + line.reading_offset, line.reading_length);
  };
  const auto surface_of = [&](const Line& line) {
    return text.substr(line.start, line.surface_length);
  };

  if (options.pairs) {
    std::string target = compared;
    if (options.kind == MatchKind::Tail) target = compared.substr(compared.size() - wanted);
    if (options.kind == MatchKind::Head) target = compared.substr(0, wanted);
    return SearchPairs(target, options);
  }

  // Every key that matches, with its count of matching morae.
  std::vector<std::pair<std::uint32_t, int>> matched_keys;
  const auto add = [&](std::uint32_t id) {
    const std::string_view key = table.keys[id];
    const int matching =
        static_cast<int>(options.kind == MatchKind::Head   ? CommonPrefix(key, compared)
                         : options.kind == MatchKind::Tail ? CommonSuffix(key, compared)
                                                           : key.size());
    if (options.ignore_nq) {
      for (std::uint32_t m = table.first[id]; m < table.first[id + 1]; ++m) {
        matched_keys.emplace_back(table.members[m], matching);
      }
    } else {
      matched_keys.emplace_back(id, matching);
    }
  };
  switch (options.kind) {
    case MatchKind::Tail: {
      const std::string tail(compared.rbegin(),
                             compared.rbegin() + static_cast<std::ptrdiff_t>(wanted));
      table.ForEachWithPrefix(true, tail, add);
      break;
    }
    case MatchKind::Head:
      table.ForEachWithPrefix(false, std::string_view(compared).substr(0, wanted), add);
      break;
    case MatchKind::Exact:
      if (const std::optional<std::uint32_t> id = table.Find(compared)) add(*id);
      break;
  }

  // Group the admitted lines by reading.
  std::vector<Group> groups;
  std::unordered_map<std::u16string_view, std::uint32_t> group_of;
  const KeyTable& full = *m_keys;
  for (const auto& [key, matching] : matched_keys) {
    if (!WithinMoraRange(static_cast<int>(full.keys[key].size()), options)) continue;
    for (std::uint32_t m = full.first[key]; m < full.first[key + 1]; ++m) {
      const std::uint32_t index = full.members[m];
      const Line& line = m_lines[index];
      if (!Admitted(line, options)) continue;
      const auto [it, inserted] =
          group_of.try_emplace(reading_of(line), static_cast<std::uint32_t>(groups.size()));
      if (inserted) groups.push_back({reading_of(line), key, matching, line.cost, index, {}});
      Group& group = groups[it->second];
      group.lines.push_back(index);
      if (matching > group.matching) {
        group.matching = matching;
        group.key = key;
      }
      group.cost = std::min(group.cost, line.cost);
      group.first_line = std::min(group.first_line, index);
    }
  }

  // Order: matching morae, cost, closeness of the mora count, then (below) collation, then
  // dictionary order.
  const int query_morae = query.MoraCount();
  const auto closeness = [&](const Group& g) {
    return std::abs(static_cast<int>(full.keys[g.key].size()) - query_morae);
  };
  const auto primary = [&](const Group& a, const Group& b) {
    return std::tuple(-a.matching, a.cost, closeness(a)) <
           std::tuple(-b.matching, b.cost, closeness(b));
  };
  std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    if (primary(a, b)) return true;
    if (primary(b, a)) return false;
    return a.first_line < b.first_line;
  });
  const std::size_t shown =
      options.limit == 0 ? groups.size() : std::min(options.limit, groups.size());
  // Runs that tie on the cheap criteria are put in the collation's order where they are shown.
  for (std::size_t run = 0; run < shown;) {
    std::size_t end = run + 1;
    while (end < groups.size() && !primary(groups[run], groups[end])) ++end;
    if (end - run > 1) {
      std::vector<std::pair<std::u16string, Group>> tied;
      tied.reserve(end - run);
      for (std::size_t i = run; i < end; ++i)
        tied.emplace_back(search::ToHiragana(groups[i].reading), std::move(groups[i]));
      std::stable_sort(tied.begin(), tied.end(), [](const auto& a, const auto& b) {
        return search::CompareLines(a.first, b.first) < 0;
      });
      for (std::size_t i = run; i < end; ++i) groups[i] = std::move(tied[i - run].second);
    }
    run = end;
  }

  RhymeAnswer answer;
  answer.total = groups.size();
  answer.results.reserve(shown);
  for (std::size_t g = 0; g < shown; ++g) {
    Group& group = groups[g];
    std::stable_sort(group.lines.begin(), group.lines.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair(m_lines[a].cost, a) < std::pair(m_lines[b].cost, b);
    });
    RhymeResult result;
    result.reading = search::ToHiragana(group.reading);
    result.key = full.keys[group.key];
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = group.matching;
    for (const std::uint32_t index : group.lines) {
      const std::u16string_view surface = surface_of(m_lines[index]);
      if (std::find(result.surfaces.begin(), result.surfaces.end(), surface) ==
          result.surfaces.end()) {
        result.surfaces.emplace_back(surface);
      }
    }
    result.cost = CostOf(group.cost);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

// One word of a two-word rhyme: the most common surface of one reading.
struct RhymeIndex::Word {
  std::u16string_view reading;
  std::u16string_view surface;
  std::int32_t cost = Line::kUnknownCost;
  std::uint32_t first_line = 0;
  std::uint32_t key = 0;
};

std::vector<RhymeIndex::Word> RhymeIndex::WordsWithKey(std::string_view key,
                                                       const RhymeOptions& options) const {
  const KeyTable& table = options.ignore_nq ? *m_keys_without_nq : *m_keys;
  const std::optional<std::uint32_t> id = table.Find(key);
  if (!id) return {};
  std::vector<std::uint32_t> full_keys;
  if (options.ignore_nq) {
    full_keys.assign(table.members.begin() + table.first[*id],
                     table.members.begin() + table.first[*id + 1]);
  } else {
    full_keys.push_back(*id);
  }
  const std::u16string_view text = *m_text;
  const KeyTable& full = *m_keys;
  std::vector<Word> words;
  std::unordered_map<std::u16string_view, std::size_t> word_of;
  for (const std::uint32_t k : full_keys) {
    if (!WithinMoraRange(static_cast<int>(full.keys[k].size()), options)) continue;
    for (std::uint32_t m = full.first[k]; m < full.first[k + 1]; ++m) {
      const std::uint32_t index = full.members[m];
      const Line& line = m_lines[index];
      if (!Admitted(line, options)) continue;
      const std::u16string_view whole = text.substr(line.start);
      const Word candidate{whole.substr(line.reading_offset, line.reading_length),
                           whole.substr(0, line.surface_length), line.cost, index, k};
      const auto [it, inserted] = word_of.try_emplace(candidate.reading, words.size());
      if (inserted) {
        words.push_back(candidate);
        continue;
      }
      Word& word = words[it->second];
      if (std::pair(candidate.cost, index) < std::pair(word.cost, word.first_line)) {
        word.surface = candidate.surface;
        word.cost = candidate.cost;
        word.key = k;
      }
      word.first_line = std::min(word.first_line, index);
    }
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::pair(a.cost, a.first_line) < std::pair(b.cost, b.first_line);
  });
  return words;
}

RhymeAnswer RhymeIndex::SearchPairs(const std::string& target, const RhymeOptions& options) const {
  // Each word at least 2 morae: the target splits after its 2nd .. (n-2)th mora.
  constexpr std::size_t kLeast = 2;
  struct Split {
    std::vector<Word> first;
    std::vector<Word> second;
  };
  std::vector<Split> splits;
  RhymeAnswer answer;
  for (std::size_t at = kLeast; at + kLeast <= target.size(); ++at) {
    Split split{WordsWithKey(std::string_view(target).substr(0, at), options),
                WordsWithKey(std::string_view(target).substr(at), options)};
    if (split.first.empty() || split.second.empty()) continue;
    answer.total += split.first.size() * split.second.size();
    splits.push_back(std::move(split));
  }
  // The cheapest sums first, without forming every pair: from (i, j) the next candidates are
  // (i, j + 1) and, on the first column, (i + 1, 0); each pair is reached exactly once.
  const auto sum = [&](std::size_t s, std::size_t i, std::size_t j) {
    return static_cast<std::int64_t>(splits[s].first[i].cost) + splits[s].second[j].cost;
  };
  using Pending = std::tuple<std::int64_t, std::size_t, std::size_t, std::size_t>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  for (std::size_t s = 0; s < splits.size(); ++s) pending.emplace(sum(s, 0, 0), s, 0, 0);
  const std::size_t shown =
      options.limit == 0 ? answer.total : std::min(options.limit, answer.total);
  const KeyTable& full = *m_keys;
  while (answer.results.size() < shown && !pending.empty()) {
    const auto [cost, s, i, j] = pending.top();
    pending.pop();
    const Split& split = splits[s];
    if (j + 1 < split.second.size()) pending.emplace(sum(s, i, j + 1), s, i, j + 1);
    if (j == 0 && i + 1 < split.first.size()) pending.emplace(sum(s, i + 1, 0), s, i + 1, 0);
    const Word& a = split.first[i];
    const Word& b = split.second[j];
    RhymeResult result;
    result.reading = search::ToHiragana(a.reading) + u" " + search::ToHiragana(b.reading);
    result.key = full.keys[a.key] + full.keys[b.key];
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = static_cast<int>(target.size());
    result.surfaces = {std::u16string(a.surface), std::u16string(b.surface)};
    if (a.cost != Line::kUnknownCost && b.cost != Line::kUnknownCost)
      result.cost = static_cast<long>(cost);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

}  // namespace tovanel::rhyme
