#include "dictionary/dictionaryimage.h"

#include "dictionary/fileio.h"
#include "dictionary/filerecord.h"

// Inlined: the hash of every section a run uses is on its path to the first result.
#define XXH_INLINE_ALL
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <type_traits>

namespace tovanel::dictionary {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'N', 'I', 'M', 'A', 'G', 'E'};
constexpr std::uint32_t kByteOrderMark = 0x01020304;
// Raise whenever the layout or the meaning of a section changes: older images are rebuilt.
constexpr std::uint32_t kFormatVersion = 5;
constexpr std::size_t kAlignment = 64;

struct Header {
  char magic[8];
  std::uint32_t byte_order;
  std::uint32_t version;
  std::uint64_t image_size;
  std::uint32_t section_count;
  std::uint32_t reserved;
  std::uint64_t table_hash;  // XXH3 of the header with this field 0, then the table
  FileIdentity source;       // of the dictionary the image was made of
  std::uint64_t reserved2;
};
// Kept as it lies in memory, as the image's other tables.
static_assert(std::is_trivially_copyable_v<FileIdentity> && sizeof(FileIdentity) == 48);
static_assert(sizeof(Header) == 96);

struct TableEntry {
  char tag[8];
  std::uint32_t element_size;
  std::uint32_t reserved;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t checksum;  // XXH3 of the section's bytes
};
static_assert(sizeof(TableEntry) == 40);

// Section tags are compared as 8 bytes padded with zeros.
std::array<char, 8> TagBytes(std::string_view tag) {
  std::array<char, 8> bytes{};
  std::copy_n(tag.begin(), std::min(tag.size(), bytes.size()), bytes.begin());
  return bytes;
}

std::size_t AlignUp(std::size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

std::uint64_t TableHash(Header header, std::string_view table) {
  header.table_hash = 0;
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  XXH3_64bits_update(&state, &header, sizeof header);
  XXH3_64bits_update(&state, table.data(), table.size());
  return XXH3_64bits_digest(&state);
}

// The address ranges of the mapped images, for the SIGBUS handler: a file that another
// program truncates (or rewrites through a truncation, as cp does) under a mapping faults on
// the next read of a page past its new end. Lock-free, so the handler may read them.
constexpr std::size_t kMappedSlots = 64;
std::atomic<std::uintptr_t> g_mapped_begin[kMappedSlots];
std::atomic<std::uintptr_t> g_mapped_end[kMappedSlots];
struct sigaction g_previous_bus_action;

// Only what a signal handler may do: compare, write, _exit.
void OnBusError(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (std::size_t i = 0; i < kMappedSlots; ++i) {
    const std::uintptr_t begin = g_mapped_begin[i].load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < g_mapped_end[i].load()) {
      static constexpr char kMessage[] = "辞書のイメージが実行中に書き換えられました\n";
      [[maybe_unused]] const ssize_t written =
          ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
      ::_exit(1);
    }
  }
  // Not an image's: whatever handled it before (the default ends the process) takes it, as
  // the fault repeats on return or, for a signal sent, as it is sent again.
  ::sigaction(SIGBUS, &g_previous_bus_action, nullptr);
  ::raise(SIGBUS);
}

void InstallBusErrorHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous_bus_action);
  });
}

// A slot for the range [begin, end), or kMappedSlots when all are taken (a fault there is
// then the raw signal).
std::size_t WatchRange(std::uintptr_t begin, std::uintptr_t end) {
  InstallBusErrorHandler();
  static std::mutex taking;
  const std::lock_guard lock(taking);
  for (std::size_t i = 0; i < kMappedSlots; ++i) {
    if (g_mapped_begin[i].load() != 0) continue;
    g_mapped_end[i].store(end);
    g_mapped_begin[i].store(begin, std::memory_order_release);
    return i;
  }
  return kMappedSlots;
}

// A read-only mapping of a whole file; unmapped with the last holder.
struct Mapped {
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t slot = kMappedSlots;
  Mapped() = default;
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() {
    if (slot < kMappedSlots) g_mapped_begin[slot].store(0);
    if (data != nullptr) ::munmap(const_cast<char*>(data), size);
  }
};

// Maps the regular file open as `fd`; its stat goes to `info`.
//
// At an address aligned to a huge page, and advised to be backed by them: the page cache then
// maps its 2 MiB pieces of the file whole (and reads the file in such pieces when it is not
// cached yet). The rhyme index is read at random places all over the image; with small pages
// nearly every read missed the address cache, several times slower. The pages are filled in
// later (FillPages), once the image proved valid.
std::shared_ptr<Mapped> MapFile(int fd, struct stat& info) {
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return nullptr;
  const auto size = static_cast<std::size_t>(info.st_size);
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  void* data = MAP_FAILED;
  // Room with an aligned start inside; the file goes over that start, the rest is given back.
  void* room = ::mmap(nullptr, size + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room != MAP_FAILED) {
    const auto begin = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    data = ::mmap(reinterpret_cast<void*>(aligned), size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    if (data == MAP_FAILED) {
      ::munmap(room, size + kHugePage);
    } else {
      if (aligned > begin) ::munmap(room, aligned - begin);
      const std::uintptr_t end = (aligned + size + 4095) & ~std::uintptr_t{4095};
      if (begin + size + kHugePage > end)
        ::munmap(reinterpret_cast<void*>(end), begin + size + kHugePage - end);
      ::madvise(data, size, MADV_HUGEPAGE);
    }
  }
  if (data == MAP_FAILED) {
    data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
  }
  auto mapped = std::make_shared<Mapped>();
  mapped->data = static_cast<const char*>(data);
  mapped->size = size;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Whole pages: a fault may come from anywhere on the last one.
  mapped->slot = WatchRange(begin, (begin + size + 4095) & ~std::uintptr_t{4095});
  return mapped;
}

// Fills in the pages over [data, data + size) of a mapping at once. A kernel without
// MADV_POPULATE_READ fills them in as they are read.
void FillPages(const char* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~std::uintptr_t{4095};
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
}

std::int64_t MtimeNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The stat part of a file's identity.
FileIdentity StatIdentity(const struct stat& info) {
  FileIdentity identity;
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.mtime_ns = MtimeNs(info);
  identity.ctime_ns =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  return identity;
}

}  // namespace

std::uint64_t HashBytes(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

FileIdentity IdentifyBytes(std::string_view bytes, std::int64_t mtime_ns) {
  return {bytes.size(), mtime_ns, HashBytes(bytes)};
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Read in pieces through one small buffer: mapping the whole file would cost a page-table
  // entry per page, which is more than the copy (and the hash) on a dictionary's size.
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  std::vector<char> buffer(kPiece);
  XXH3_state_t hasher;
  XXH3_64bits_reset(&hasher);
  std::uint64_t size = 0;
  bool ok = true;
  for (;;) {
    std::size_t filled = 0;
    while (filled < kPiece) {
      const ssize_t n = ::read(fd, buffer.data() + filled, kPiece - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (!ok) break;
    XXH3_64bits_update(&hasher, buffer.data(), filled);
    size += filled;
    if (filled < kPiece) break;
  }
  ::close(fd);
  if (!ok || size != static_cast<std::uint64_t>(info.st_size)) return std::nullopt;
  FileIdentity identity = StatIdentity(info);
  identity.hash = XXH3_64bits_digest(&hasher);
  return identity;
}

bool UnchangedSince(const FileIdentity& recorded, const FileIdentity& now,
                    std::int64_t written_ns) {
  // A change within the same tick of the file clock as the one before leaves the ctime as it
  // was: the stat counts only where it was recorded well before the image was written, so
  // that any change since has a later ctime.
  // `recorded` comes from a file on disk and may hold any number: no subtraction may overflow.
  constexpr std::int64_t kClockMargin = 50'000'000;
  std::int64_t since = 0;
  return recorded.ctime_ns != 0 && !__builtin_sub_overflow(written_ns, recorded.ctime_ns, &since) &&
         since >= kClockMargin && recorded.size == now.size && recorded.mtime_ns == now.mtime_ns &&
         recorded.ctime_ns == now.ctime_ns && recorded.inode == now.inode &&
         recorded.device == now.device;
}

std::optional<FileIdentity> StatFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return StatIdentity(info);
}

void ImageContents::AddSection(std::string_view tag, std::string_view bytes,
                               std::uint32_t element_size) {
  m_sections.push_back({std::string(tag), bytes, element_size});
}

void ImageContents::AddOwnedSection(std::string_view tag, std::string bytes,
                                    std::uint32_t element_size) {
  AddSection(tag, m_owned.emplace_back(std::move(bytes)), element_size);
}

int ImageContents::WriteTo(int fd, const FileIdentity& source) const noexcept {
  try {
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byte_order = kByteOrderMark;
    header.version = kFormatVersion;
    header.source = source;
    header.section_count = static_cast<std::uint32_t>(m_sections.size());
    std::vector<TableEntry> table;
    std::size_t offset = AlignUp(sizeof(Header) + m_sections.size() * sizeof(TableEntry));
    for (const Section& section : m_sections) {
      TableEntry entry{};
      const std::array<char, 8> tag = TagBytes(section.tag);
      std::memcpy(entry.tag, tag.data(), tag.size());
      entry.element_size = section.element_size;
      entry.offset = offset;
      entry.size = section.bytes.size();
      entry.checksum = HashBytes(section.bytes);
      table.push_back(entry);
      offset = AlignUp(offset + section.bytes.size());
    }
    header.image_size = offset;
    const std::string_view table_bytes(reinterpret_cast<const char*>(table.data()),
                                       table.size() * sizeof(TableEntry));
    header.table_hash = TableHash(header, table_bytes);

    // The file goes out in writes of whole 2 MiB pieces at 2 MiB boundaries: the page cache
    // then holds it in pieces that a reader's mapping takes as huge pages (smaller writes
    // leave it in small pages, and every later run pays a fault and a TLB entry for each).
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::string piece;
    piece.reserve(kPiece);
    int error = 0;
    const auto add = [&](std::string_view bytes) {
      while (!bytes.empty() && error == 0) {
        const std::size_t n = std::min(bytes.size(), kPiece - piece.size());
        piece.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (piece.size() == kPiece) {
          error = WriteAll(fd, piece);
          piece.clear();
        }
      }
    };
    std::size_t written = 0;
    const std::string padding(kAlignment, '\0');
    const auto add_padded = [&](std::initializer_list<std::string_view> parts) {
      for (const std::string_view bytes : parts) {
        add(bytes);
        written += bytes.size();
      }
      const std::size_t n = AlignUp(written) - written;
      add(std::string_view(padding).substr(0, n));
      written += n;
    };
    add_padded(
        {std::string_view(reinterpret_cast<const char*>(&header), sizeof header), table_bytes});
    for (const Section& section : m_sections) add_padded({section.bytes});
    if (error == 0) error = WriteAll(fd, piece);
    return error;
  } catch (...) {
    return ENOMEM;
  }
}

ImageContents SearchTextContents(std::u16string_view text, std::vector<std::uint32_t>& line_starts,
                                 std::span<const std::uint32_t> ranks) {
  line_starts.clear();
  if (text.size() < UINT32_MAX) {
    // Lines end with CR LF (the joined form), so a line starts after each LF.
    std::size_t start = 0;
    while (start < text.size()) {
      line_starts.push_back(static_cast<std::uint32_t>(start));
      const std::size_t lf = text.find(u'\n', start);
      if (lf == std::u16string_view::npos) break;
      start = lf + 1;
    }
  }
  ImageContents contents;
  contents.AddSection("TEXT", std::span<const char16_t>(text.data(), text.size()));
  contents.AddSection("LINES", std::span<const std::uint32_t>(line_starts));
  if (!ranks.empty()) contents.AddSection(kRanksSection, ranks);
  return contents;
}

namespace {

std::mutex g_report_mutex;
DamageReport g_report;
bool g_reported = false;

}  // namespace

void SetImageDamageReport(DamageReport report) {
  const std::lock_guard lock(g_report_mutex);
  g_report = std::move(report);
  g_reported = false;
}

void ReportDamagedImage(const std::string& path) noexcept {
  try {
    const std::lock_guard lock(g_report_mutex);
    if (g_reported) return;
    g_reported = true;
    const std::string message = "辞書のイメージ " + path +
                                " が壊れています。辞書のファイルから読み、イメージを作り直します";
    if (g_report) {
      g_report(message);
    } else {
      WriteAll(STDERR_FILENO, message + "\n");
    }
  } catch (...) {
    // Reporting is a courtesy: the run goes on without the image either way.
  }
}

DamagedImage::DamagedImage(const std::string& path)
    : std::runtime_error("辞書のイメージ " + path + " が壊れています") {}

struct DictionaryImage::Mapping {
  // What a run has found out about a section so far.
  enum State : std::uint8_t { kUnchecked, kSound, kShaped, kDamaged };

  std::shared_ptr<Mapped> file;
  std::string path;
  FileIdentity source;
  std::int64_t written_ns = 0;
  const TableEntry* table = nullptr;
  std::uint32_t section_count = 0;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states;
  mutable std::atomic<bool> damaged{false};
  // Where the image is recorded as checked, its stat when mapped, and whether it was so
  // recorded then (every section sound without hashing).
  std::optional<FileRecords> records;
  FileIdentity stat;
  std::uint64_t table_hash = 0;
  bool vouched = false;

  // The table's entry of the section `tag`, or null.
  const TableEntry* Entry(std::string_view tag) const {
    const std::array<char, 8> wanted = TagBytes(tag);
    for (std::uint32_t i = 0; i < section_count; ++i) {
      if (std::memcmp(table[i].tag, wanted.data(), wanted.size()) == 0) return &table[i];
    }
    return nullptr;
  }
  std::string_view Bytes(const TableEntry& entry) const {
    return {file->data + entry.offset, entry.size};
  }
  void MarkDamaged(std::size_t index) const {
    states[index].store(kDamaged);
    damaged.store(true);
    ReportDamagedImage(path);
  }
  // Whether the section's bytes are those written, hashed on the first ask of the run.
  bool Sound(const TableEntry& entry) const {
    const auto index = static_cast<std::size_t>(&entry - table);
    const std::uint8_t state = states[index].load(std::memory_order_acquire);
    if (state != kUnchecked) return state != kDamaged;
    if (HashBytes(Bytes(entry)) != entry.checksum) {
      MarkDamaged(index);
      return false;
    }
    std::uint8_t unchecked = kUnchecked;
    states[index].compare_exchange_strong(unchecked, kSound);
    return true;
  }
  // Sound, and of the shape `shaped` checks, once per run.
  template <typename Shaped>
  bool SoundAndShaped(const TableEntry& entry, const Shaped& shaped) const {
    const auto index = static_cast<std::size_t>(&entry - table);
    if (states[index].load(std::memory_order_acquire) == kShaped) return true;
    if (!Sound(entry)) return false;
    if (!shaped(Bytes(entry))) {
      MarkDamaged(index);
      return false;
    }
    states[index].store(kShaped, std::memory_order_release);
    return true;
  }
};

std::optional<DictionaryImage> DictionaryImage::Open(const std::string& path,
                                                     const FileIdentity& source, Filling filling,
                                                     const FileRecords* records) {
  return OpenIf(path, filling, records, [&](const FileIdentity& recorded, std::int64_t) {
    return recorded.size == source.size && recorded.hash == source.hash;
  });
}

std::optional<DictionaryImage> DictionaryImage::OpenUnchanged(const std::string& path,
                                                              const FileIdentity& stat,
                                                              Filling filling,
                                                              const FileRecords* records) {
  return OpenIf(path, filling, records, [&](const FileIdentity& recorded, std::int64_t written_ns) {
    return UnchangedSince(recorded, stat, written_ns);
  });
}

const FileIdentity& DictionaryImage::Source() const { return m_mapping->source; }

std::int64_t DictionaryImage::WrittenNs() const { return m_mapping->written_ns; }

void DictionaryImage::FillIn() const { FillPages(m_mapping->file->data, m_mapping->file->size); }

void DictionaryImage::FillIn(std::string_view tag) const {
  if (const TableEntry* entry = m_mapping->Entry(tag))
    FillPages(m_mapping->file->data + entry->offset, entry->size);
}

std::optional<DictionaryImage> DictionaryImage::OpenIf(
    const std::string& path, Filling filling, const FileRecords* records,
    const std::function<bool(const FileIdentity&, std::int64_t)>& fits) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::shared_ptr<Mapped> file = MapFile(fd, info);
  ::close(fd);
  if (!file || file->size < sizeof(Header)) return std::nullopt;
  Header header;
  std::memcpy(&header, file->data, sizeof header);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      header.byte_order != kByteOrderMark || header.version != kFormatVersion) {
    return std::nullopt;
  }
  const FileIdentity recorded = header.source;
  // Another dictionary's image (or an older one's) is simply not this one's.
  if (!fits(recorded, MtimeNs(info))) return std::nullopt;
  // From here on, anything wrong is damage: this dictionary's image, cut short or garbled.
  const auto damaged = [&] {
    ReportDamagedImage(path);
    return std::nullopt;
  };
  const std::size_t table_end =
      sizeof(Header) + static_cast<std::size_t>(header.section_count) * sizeof(TableEntry);
  if (header.image_size != file->size || header.section_count > 1024 || table_end > file->size)
    return damaged();
  const std::string_view table_bytes(file->data + sizeof(Header), table_end - sizeof(Header));
  if (TableHash(header, table_bytes) != header.table_hash) return damaged();
  auto mapping = std::make_shared<Mapping>();
  mapping->table = reinterpret_cast<const TableEntry*>(file->data + sizeof(Header));
  mapping->section_count = header.section_count;
  mapping->states = std::make_unique<std::atomic<std::uint8_t>[]>(header.section_count);
  mapping->path = path;
  mapping->source = recorded;
  mapping->written_ns = MtimeNs(info);
  for (std::uint32_t i = 0; i < header.section_count; ++i) {
    const TableEntry& entry = mapping->table[i];
    if (entry.offset % kAlignment != 0 || entry.offset < table_end || entry.offset > file->size ||
        entry.size > file->size - entry.offset || entry.element_size == 0 ||
        entry.size % entry.element_size != 0) {
      return damaged();
    }
  }
  mapping->file = std::move(file);
  mapping->stat = StatIdentity(info);
  mapping->table_hash = header.table_hash;
  if (records != nullptr) {
    mapping->records = *records;
    // Found sound whole by an earlier run, and not changed since: no section needs hashing.
    std::optional<FileIdentity> checked = records->Recorded(path);
    if (checked && checked->hash == header.table_hash) {
      checked->hash = 0;
      // The file mapped is the one recorded (not one renamed into place since).
      mapping->vouched = *checked == mapping->stat;
    }
    // (Vouch found the search sections' shape sound too, and the bytes are those it read.)
    if (mapping->vouched) {
      for (std::uint32_t i = 0; i < header.section_count; ++i)
        mapping->states[i] = Mapping::kShaped;
    }
  }
  // The text is the one section every image must have, in the joined form (its bytes are
  // hashed where they are first used).
  const TableEntry* text = mapping->Entry("TEXT");
  if (text == nullptr || text->element_size != sizeof(char16_t)) return damaged();
  if (text->size != 0) {
    char16_t end[2];
    if (text->size < sizeof end) return damaged();
    std::memcpy(end, mapping->file->data + text->offset + text->size - sizeof end, sizeof end);
    if (end[0] != u'\r' || end[1] != u'\n') return damaged();
  }
  DictionaryImage image(std::move(mapping));
  if (filling == Filling::kWhole) image.FillIn();
  if (filling == Filling::kSearchText) {
    for (const std::string_view tag :
         {std::string_view("TEXT"), std::string_view("LINES"), kRanksSection})
      image.FillIn(tag);
  }
  return image;
}

std::optional<std::string_view> DictionaryImage::Section(std::string_view tag,
                                                         std::uint32_t element_size) const {
  const TableEntry* entry = m_mapping->Entry(tag);
  if (entry == nullptr || entry->element_size != element_size || !m_mapping->Sound(*entry))
    return std::nullopt;
  return m_mapping->Bytes(*entry);
}

bool DictionaryImage::Damaged() const { return m_mapping->damaged.load(); }

void DictionaryImage::Vouch() const noexcept {
  const Mapping& mapping = *m_mapping;
  if (!mapping.records || mapping.vouched) return;
  try {
    bool sound = true;
    for (std::uint32_t i = 0; i < mapping.section_count && sound; ++i)
      sound = mapping.Sound(mapping.table[i]);
    if (!sound || !LineStarts() || (mapping.Entry(kRanksSection) != nullptr && !Ranks()) ||
        mapping.damaged.load()) {
      return;
    }
    FileIdentity checked = mapping.stat;
    checked.hash = mapping.table_hash;
    mapping.records->Record(mapping.path, mapping.stat, checked);
  } catch (...) {
    // Unrecorded: the next run hashes again.
  }
}

const std::string& DictionaryImage::Path() const { return m_mapping->path; }

void DictionaryImage::ForEachSection(
    const std::function<void(std::string_view, std::string_view, std::uint32_t)>& visit) const {
  for (std::uint32_t i = 0; i < m_mapping->section_count; ++i) {
    const TableEntry& entry = m_mapping->table[i];
    const std::string_view tag(entry.tag, ::strnlen(entry.tag, sizeof entry.tag));
    visit(tag, m_mapping->Bytes(entry), entry.element_size);
  }
}

namespace {

std::span<const std::uint32_t> AsWords(std::string_view bytes) {
  return {reinterpret_cast<const std::uint32_t*>(bytes.data()), bytes.size() / 4};
}

}  // namespace

SharedText DictionaryImage::Text() const {
  const auto text = SectionOf<char16_t>("TEXT");
  if (!text) throw DamagedImage(m_mapping->path);
  return SharedText(m_mapping, std::u16string_view(text->data(), text->size()));
}

std::optional<std::span<const std::uint32_t>> DictionaryImage::LineStarts() const {
  const TableEntry* entry = m_mapping->Entry("LINES");
  const auto text = SectionOf<char16_t>("TEXT");
  if (entry == nullptr || entry->element_size != sizeof(std::uint32_t) || !text) {
    m_mapping->damaged.store(true);
    ReportDamagedImage(m_mapping->path);
    return std::nullopt;
  }
  // Each start inside the text, after a line break, each after the one before: a line of
  // the text from every start to the next.
  const bool shaped = m_mapping->SoundAndShaped(*entry, [&](std::string_view bytes) {
    const std::span<const std::uint32_t> starts = AsWords(bytes);
    if (starts.empty()) return text->empty();
    if (starts[0] != 0) return false;
    unsigned wrong = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
      const std::uint32_t start = starts[i];
      wrong |= start <= starts[i - 1] || start >= text->size() ? 1u : 0u;
      if (wrong != 0) break;
      wrong |= (*text)[start - 1] != u'\n' ? 1u : 0u;
    }
    return wrong == 0;
  });
  if (!shaped) return std::nullopt;
  return AsWords(m_mapping->Bytes(*entry));
}

std::optional<std::span<const std::uint32_t>> DictionaryImage::Ranks() const {
  const TableEntry* entry = m_mapping->Entry(kRanksSection);
  if (entry == nullptr) return std::nullopt;
  const auto starts = LineStarts();
  if (!starts || entry->element_size != sizeof(std::uint32_t)) {
    m_mapping->damaged.store(true);
    ReportDamagedImage(m_mapping->path);
    return std::nullopt;
  }
  // One per line, each below the line count or none, no two alike.
  const bool shaped = m_mapping->SoundAndShaped(*entry, [&](std::string_view bytes) {
    const std::span<const std::uint32_t> ranks = AsWords(bytes);
    if (ranks.size() != starts->size()) return false;
    std::vector<bool> taken(ranks.size());
    for (const std::uint32_t rank : ranks) {
      if (rank == kNoRank) continue;
      if (rank >= ranks.size() || taken[rank]) return false;
      taken[rank] = true;
    }
    return true;
  });
  if (!shaped) return std::nullopt;
  return AsWords(m_mapping->Bytes(*entry));
}

bool DictionaryImage::CheckSearchSections() const {
  try {
    Text();
  } catch (const DamagedImage&) {
    return false;
  }
  if (!LineStarts()) return false;
  Ranks();
  return !Damaged();
}

std::optional<ImageCache> ImageCache::ForProcess() {
  const char* off = std::getenv("TOVANEL_NO_IMAGE");
  if (off != nullptr && off[0] != '\0') return std::nullopt;
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  if (cache_home != nullptr && cache_home[0] == '/')
    return ImageCache(std::string(cache_home) + "/tovanel/");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return ImageCache(std::string(home) + "/.cache/tovanel/");
  return ImageCache("");
}

std::string ImageCache::BesidePath(const std::string& dictionary_path) {
  return dictionary_path + ".img";
}

std::string CacheFileOf(const std::string& folder, const std::string& path,
                        std::string_view extension) {
  if (folder.empty()) return {};
  char* absolute = ::realpath(path.c_str(), nullptr);
  if (absolute == nullptr) return {};
  const std::uint64_t hash = HashBytes(absolute);
  ::free(absolute);
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  std::string file = folder + name;
  file += extension;
  return file;
}

void MakeCacheFolder(const std::string& folder) {
  for (std::size_t slash = 1; (slash = folder.find('/', slash)) != std::string::npos; ++slash)
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
}

std::string ImageCache::CachePath(const std::string& dictionary_path) const {
  return CacheFileOf(m_cache_folder, dictionary_path, ".img");
}

std::optional<DictionaryImage> ImageCache::Find(const std::string& dictionary_path,
                                                const FileIdentity& source, Filling filling) const {
  const FileRecords records(m_cache_folder, m_settle);
  if (auto image = DictionaryImage::Open(BesidePath(dictionary_path), source, filling, &records)) {
    return image;
  }
  const std::string cached = CachePath(dictionary_path);
  if (cached.empty()) return std::nullopt;
  return DictionaryImage::Open(cached, source, filling, &records);
}

std::optional<DictionaryImage> ImageCache::FindCurrent(const std::string& dictionary_path,
                                                       std::optional<FileIdentity>& source,
                                                       Filling filling) const {
  const std::optional<FileIdentity> stat = StatFile(dictionary_path);
  const FileRecords records(m_cache_folder, m_settle);
  bool any = false;  // whether there is any image to compare the bytes with
  if (stat) {
    for (const std::string& path : {BesidePath(dictionary_path), CachePath(dictionary_path)}) {
      if (path.empty() || ::access(path.c_str(), F_OK) != 0) continue;
      any = true;
      if (auto image = DictionaryImage::OpenUnchanged(path, *stat, filling, &records)) {
        source = image->Source();
        return image;
      }
    }
  }
  // No image at all: the bytes need no hashing (a first run goes on as fast as without).
  if (stat && !any) {
    source = stat;
    return std::nullopt;
  }
  // An image written too soon after the dictionary's last change to vouch for its stat (an
  // import's, the package's): a record of the hash by the file's stat, else the hash.
  if (const std::optional<FileIdentity> recorded = records.Recorded(dictionary_path)) {
    if (auto image = Find(dictionary_path, *recorded, filling)) {
      source = recorded;
      return image;
    }
  }
  source = IdentifyFile(dictionary_path);
  if (!source) return std::nullopt;
  std::optional<DictionaryImage> image = Find(dictionary_path, *source, filling);
  if (image && stat) records.Record(dictionary_path, *stat, *source);
  return image;
}

namespace {

// Writes an image file by a temporary file in the same folder renamed into place, so a
// reader sees the old file or the whole new one; concurrent writers each rename a whole file.
bool WriteImageFile(const std::string& path, const FileIdentity& source,
                    const ImageContents& contents) {
  // Hidden, as every temporary file of the program, so no install or listing takes it.
  const std::size_t slash = path.rfind('/') + 1;  // npos + 1 == 0
  std::string temporary = path.substr(0, slash) + "." + path.substr(slash) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0 && contents.WriteTo(fd, source) == 0 && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

bool ImageCache::Write(const std::string& dictionary_path, const FileIdentity& source,
                       const ImageContents& contents) const noexcept {
  try {
    if (::access(FolderOf(dictionary_path).c_str(), W_OK) == 0 &&
        WriteImageFile(BesidePath(dictionary_path), source, contents)) {
      return true;
    }
    const std::string cached = CachePath(dictionary_path);
    if (cached.empty()) return false;
    MakeCacheFolder(m_cache_folder);
    return WriteImageFile(cached, source, contents);
  } catch (...) {
    return false;
  }
}

}  // namespace tovanel::dictionary
