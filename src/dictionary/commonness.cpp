/*
 * Writes, reads and searches a binary table of word costs and weights, keyed by a 64-bit hash of
 * surface and reading. CommonnessBytes lays the records out and Parse takes them apart, so the two
 * must agree on the offsets. Load feeds Parse from a file and gives an empty table when that
 * fails. Parse then has gaps filled from the best value of the same key. Look-ups try the record
 * at the line's own number first and fall back to a per-key table, made on first need. WeightList
 * reads weights from text under the same keys.
 */
#include "dictionary/commonness.h"

#include "dictionary/dictionaryimage.h"  // HashBytes
#include "dictionary/encoding.h"
#include "dictionary/fnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <exception>

namespace tovanel::dictionary {

namespace {

constexpr std::string_view kMagic1 = "TVNCOST1";
constexpr std::size_t kRecordSize1 = 12;
constexpr std::string_view kMagic2 = "TVNCOST2";
constexpr std::string_view kMagic = "TVNCOST3";
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kChecksumSize = 8;
// The size of a full file of the newest form, 8 + 16777216 * 16 + 8 = 268435472 bytes; both
// ReadSmallFile and Parse refuse more.
constexpr std::size_t kMaxBytes =
    kMagic.size() + CommonnessTable::kMaxRecords * kRecordSize + kChecksumSize;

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

// A cost or weight as stored: clamped into 32 bits, with kNone for none.
std::int32_t Stored(const std::optional<long>& value) {
  if (!value) return CommonnessTable::kNone;
  // INT32_MIN is kNone itself, so the range starts one above it and no real value, however low, is
  // stored as none.
  return static_cast<std::int32_t>(std::clamp<long>(*value, INT32_MIN + 1, INT32_MAX));
}

std::string TooLargeMessage(const std::string& path, std::uint64_t size) {
  return "ファイル " + path + " は大きすぎます（" + std::to_string(size) +
         " バイト。単語の頻度のファイルは " + std::to_string(kMaxBytes) +
         " バイトまで）。頻度を使わずに並べます";
}

// Why the commonness file at `path` is not used, in one line.
std::string UnusableMessage(const std::string& path, std::string_view why) {
  return "単語の頻度のファイル " + path + " は" + std::string(why) + "。頻度を使わずに並べます";
}

// The file's bytes when it is a regular file of at most kMaxBytes (looked at before anything
// is allocated, and again after reading, should it have changed); else nothing, with `warning`
// set unless there is no file at all.
std::optional<LargeVector<char>> ReadSmallFile(const std::string& path, std::string& warning) {
  // Without O_NONBLOCK, opening a named pipe that nobody writes to would hang here. Once the
  // descriptor proves to be a regular file, the fcntl below clears the flag again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      warning = UnusableMessage(path, std::string("読めません（") + std::strerror(errno) + "）");
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor rather than the path, so the file checked is the one then read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    warning = UnusableMessage(path, "ファイルではありません（フォルダ、パイプなど）");
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxBytes) {
    warning = TooLargeMessage(path, static_cast<std::uint64_t>(info.st_size));
    return std::nullopt;
  }
  // One byte more than the size lets growth show: for 100 bytes, 101 read means the file grew and
  // 99 that it shrank. The loop ends at a full buffer or at the end of the file.
  LargeVector<char> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      warning = UnusableMessage(path, std::string("読めません（") + std::strerror(errno) + "）");
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used != static_cast<std::size_t>(info.st_size)) {
    // It grew or shrank while being read: these are not the bytes its size said.
    warning = UnusableMessage(path, "読んでいる間に書き換えられました");
    return std::nullopt;
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::string CommonnessFilePath(std::string_view dictionary_path) {
  const std::size_t slash = dictionary_path.rfind('/');
  const std::size_t dot = dictionary_path.rfind('.');
  // The dot must lie in the last component and not start it: "a.b/words" and "dic/.words" have no
  // extension and just get ".cost" added.
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
  return std::string(has_extension ? dictionary_path.substr(0, dot) : dictionary_path) + ".cost";
}

std::uint64_t CommonnessTable::KeyOf(std::u16string_view surface, std::u16string_view reading) {
  // The hash runs on from the surface through the separator to the reading. Without U+FFFF, "ab"
  // with "c" and "a" with "bc" would share one key.
  return Fnv1a(reading, Fnv1a(u"\uFFFF", Fnv1a(surface)));
}

std::string CommonnessBytes(const std::vector<CommonnessRecord>& records) {
  std::string bytes(kMagic);
  bytes.reserve(kMagic.size() + records.size() * kRecordSize + kChecksumSize);
  for (const CommonnessRecord& record : records) {
    AppendLittleEndian(bytes, CommonnessTable::KeyOf(record.surface, record.reading));
    // The signed value goes out as its 32-bit pattern, and Parse casts it back: -690 is stored as
    // 0xFFFFFD4E.
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(Stored(record.cost)));
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(Stored(record.weight)));
  }
  // The hash is taken before it is appended, so it covers the magic and the records but not
  // itself.
  AppendLittleEndian(bytes, HashBytes(bytes));
  return bytes;
}

WeightList WeightList::FromText(std::string_view utf8) {
  WeightList list;
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    long weight = 0;
    const std::string_view number =
        tab2 == std::string_view::npos ? std::string_view() : line.substr(tab2 + 1);
    const auto [end_of_number, error] =
        std::from_chars(number.data(), number.data() + number.size(), weight);
    // The number must fill the rest of the line: "150" passes, while "+150", a trailing space or a
    // fourth field gets the line skipped, as does a value too big for long.
    if (tab1 == 0 || tab2 == std::string_view::npos || tab2 == tab1 + 1 || number.empty() ||
        error != std::errc() || end_of_number != number.data() + number.size()) {
      ++list.skipped;
      continue;
    }
    const std::u16string surface = Utf8ToUtf16(line.substr(0, tab1));
    std::u16string reading = Utf8ToUtf16(line.substr(tab1 + 1, tab2 - tab1 - 1));
    for (char16_t& c : reading) {
      // Shifts hiragana by 0x60 to katakana, あ U+3042 to ア U+30A2; other characters, the long mark
      // ー among them, stay.
      if (c >= u'ぁ' && c <= u'ゖ') c = static_cast<char16_t>(c + (u'ァ' - u'ぁ'));
    }
    const std::int32_t stored = Stored(weight);
    const auto [it, inserted] =
        list.weights.emplace(CommonnessTable::KeyOf(surface, reading), stored);
    if (!inserted) it->second = std::max(it->second, stored);
  }
  return list;
}

// The reading must already be katakana: FromText converts it before hashing, and this look-up does
// not.
std::optional<long> WeightList::Find(std::u16string_view surface,
                                     std::u16string_view reading) const {
  const auto it = weights.find(CommonnessTable::KeyOf(surface, reading));
  if (it == weights.end()) return std::nullopt;
  return it->second;
}

CommonnessTable CommonnessTable::Load(const std::string& path) noexcept {
  std::string warning;
  try {
    const std::optional<LargeVector<char>> bytes = ReadSmallFile(path, warning);
    CommonnessTable table;
    if (bytes) {
      std::string_view flaw;
      table = Parse(std::string_view(bytes->data(), bytes->size()), flaw);
      if (!flaw.empty()) warning = UnusableMessage(path, flaw);
    }
    table.m_warning = std::move(warning);
    return table;
  } catch (const std::exception&) {
    // Out of memory for a file within the limit: rank without it, as for a missing file.
    CommonnessTable table;
    // Composing the message needs memory too; if that fails, the table goes back without one.
    try {
      table.m_warning = TooLargeMessage(path, kMaxBytes);
    } catch (const std::exception&) {
    }
    return table;
  }
}

CommonnessTable CommonnessTable::FromBytes(std::string_view bytes) {
  std::string_view flaw;
  return Parse(bytes, flaw);
}

CommonnessTable CommonnessTable::Parse(std::string_view bytes, std::string_view& flaw) {
  CommonnessTable table;
  // The newest form ends with a checksum of all before it; the older two have none.
  const bool checked = bytes.starts_with(kMagic);
  const bool second_form = checked || bytes.starts_with(kMagic2);
  // The three magics are equally long, so kMagic.size() serves as the header length of each form.
  // The records differ: 8 bytes of key and 4 of cost, then 4 of weight in the two later forms.
  const std::size_t record_size = second_form ? kRecordSize : kRecordSize1;
  const std::size_t trailer = checked ? kChecksumSize : 0;
  if (bytes.empty()) {
    flaw = "空です";
    return table;
  }
  if (!second_form && !bytes.starts_with(kMagic1)) {
    flaw = "この形式のファイルではありません";
    return table;
  }
  // The minimum is tested before the subtraction, which would otherwise wrap. With a checksum, two
  // records make 8 + 32 + 8 = 48 bytes, and 47 is refused.
  if (bytes.size() > kMaxBytes || bytes.size() < kMagic.size() + trailer ||
      (bytes.size() - kMagic.size() - trailer) % record_size != 0) {
    flaw = "途中で切れています";
    return table;
  }
  if (checked) {
    const std::string_view body = bytes.substr(0, bytes.size() - kChecksumSize);
    if (ReadLittleEndian<std::uint64_t>(bytes.data() + body.size()) != HashBytes(body)) {
      flaw = "壊れています";
      return table;
    }
  }
  const std::size_t count = (bytes.size() - kMagic.size() - trailer) / record_size;
  table.m_keys.resize(count);
  table.m_costs.resize(count);
  if (second_form) table.m_weights.resize(count);
  const char* record = bytes.data() + kMagic.size();
  for (std::size_t i = 0; i < count; ++i, record += record_size) {
    table.m_keys[i] = ReadLittleEndian<std::uint64_t>(record);
    table.m_costs[i] = static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(record + 8));
    if (second_form) {
      table.m_weights[i] = static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(record + 12));
      table.m_has_weights = table.m_has_weights || table.m_weights[i] != kNone;
    }
  }
  // Costs take the lowest of a key and weights the highest, both meaning the more common word.
  // Where no record has a weight, the weights are left alone and FindWeight answers none at once.
  Resolve(table.m_keys, table.m_costs, *table.m_cost_by_key, true);
  if (table.m_has_weights) Resolve(table.m_keys, table.m_weights, *table.m_weight_by_key, false);
  return table;
}

CommonnessTable::BestByKey::BestByKey(const LargeVector<std::uint64_t>& keys,
                                      const LargeVector<std::int32_t>& values, bool lowest) {
  m_best.reserve(values.size() -
                 static_cast<std::size_t>(std::count(values.begin(), values.end(), kNone)));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::int32_t value = values[i];
    if (value == kNone) continue;
    const auto [it, inserted] = m_best.try_emplace(keys[i], value);
    // Records sharing a key collapse into one entry: costs 5000 and 3000 leave 3000, weights -300
    // and -120 leave -120.
    if (!inserted) it->second = lowest ? std::min(it->second, value) : std::max(it->second, value);
  }
}

std::int32_t CommonnessTable::BestByKey::Find(std::uint64_t key) const {
  const auto it = m_best.find(key);
  return it == m_best.end() ? kNone : it->second;
}

const CommonnessTable::BestByKey& CommonnessTable::Made(LazyBest& lazy,
                                                        const LargeVector<std::uint64_t>& keys,
                                                        const LargeVector<std::int32_t>& values,
                                                        bool lowest) {
  // Const look-ups can get here from several threads: one builds the table while the others wait.
  // If building throws, the flag stays unset and the next call tries again.
  std::call_once(lazy.made,
                 [&] { lazy.table = std::make_unique<const BestByKey>(keys, values, lowest); });
  return *lazy.table;
}

void CommonnessTable::Resolve(const LargeVector<std::uint64_t>& keys,
                              LargeVector<std::int32_t>& values, LazyBest& by_key, bool lowest) {
  if (std::find(values.begin(), values.end(), kNone) == values.end()) return;
  // The table must be made before the loop writes to the values it is built from. For one key with
  // none, 4000 and 3000, the first becomes 3000 and the second stays 4000.
  const BestByKey& best = Made(by_key, keys, values, lowest);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == kNone) values[i] = best.Find(keys[i]);
  }
}

std::optional<long> CommonnessTable::FindIn(const LargeVector<std::int32_t>& values,
                                            const std::unique_ptr<LazyBest>& by_key, bool lowest,
                                            std::size_t line, std::uint64_t key) const {
  if (values.empty() || by_key == nullptr) return std::nullopt;
  // The record at this line counts only when its key matches; where a merged dictionary has
  // shifted the lines, the key table answers instead. A kNone in a matching record is final, as
  // Resolve has already searched its key.
  const std::int32_t value = line < m_keys.size() && m_keys[line] == key
                                 ? values[line]
                                 : Made(*by_key, m_keys, values, lowest).Find(key);
  if (value == kNone) return std::nullopt;
  return value;
}

std::optional<long> CommonnessTable::Find(std::size_t line, std::u16string_view surface,
                                          std::u16string_view reading) const {
  return FindIn(m_costs, m_cost_by_key, true, line, KeyOf(surface, reading));
}

std::optional<long> CommonnessTable::FindWeight(std::size_t line, std::u16string_view surface,
                                                std::u16string_view reading) const {
  if (!m_has_weights) return std::nullopt;
  return FindIn(m_weights, m_weight_by_key, false, line, KeyOf(surface, reading));
}

CommonnessTable::Found CommonnessTable::FindBoth(std::size_t line, std::u16string_view surface,
                                                 std::u16string_view reading) const {
  const std::uint64_t key = KeyOf(surface, reading);
  return {FindIn(m_costs, m_cost_by_key, true, line, key),
          m_has_weights ? FindIn(m_weights, m_weight_by_key, false, line, key) : std::nullopt};
}

}  // namespace tovanel::dictionary
