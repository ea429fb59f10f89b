#include "dictionary/dictionaryimage.h"

#include "dictionary/fileio.h"
#include "dictionary/filerecord.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tovanel::dictionary {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'N', 'I', 'M', 'A', 'G', 'E'};
constexpr std::uint32_t kByteOrderMark = 0x01020304;
// Raise whenever the layout or the meaning of a section changes: older images are rebuilt.
constexpr std::uint32_t kFormatVersion = 4;
constexpr std::size_t kAlignment = 64;

struct Header {
  char magic[8];
  std::uint32_t byte_order;
  std::uint32_t version;
  std::uint64_t image_size;
  std::uint64_t source_size;
  std::int64_t source_mtime_ns;
  std::uint64_t source_hash;
  std::uint32_t section_count;
  std::uint32_t reserved;
  std::uint64_t table_hash;  // FastHash of the header with this field 0, then the table
  std::int64_t source_ctime_ns;
  std::uint64_t source_inode;
  std::uint64_t source_device;
  std::uint64_t reserved2;
};
static_assert(sizeof(Header) == 96);

struct TableEntry {
  char tag[8];
  std::uint32_t element_size;
  std::uint32_t reserved;
  std::uint64_t offset;
  std::uint64_t size;
};
static_assert(sizeof(TableEntry) == 32);

// Section tags are compared as 8 bytes padded with zeros.
std::array<char, 8> TagBytes(std::string_view tag) {
  std::array<char, 8> bytes{};
  std::copy_n(tag.begin(), std::min(tag.size(), bytes.size()), bytes.begin());
  return bytes;
}

std::size_t AlignUp(std::size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
  return std::rotl(acc + input * kPrime2, 31) * kPrime1;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  return h ^ (h >> 32);
}

std::uint64_t TableHash(Header header, std::string_view table) {
  header.table_hash = 0;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += table;
  return FastHash(bytes);
}

// A read-only mapping of a whole file; unmapped with the last holder.
struct Mapped {
  const char* data = nullptr;
  std::size_t size = 0;
  Mapped() = default;
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() {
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

namespace {

// FastHash over bytes given in pieces: whole 32-byte blocks go through four independent lanes
// (they keep the multiplier busy), the rest and the length into the final mix.
class Hasher {
 public:
  // `bytes`: a multiple of 32 bytes, or the last piece.
  void Add(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (; end - p >= 32; p += 32) {
      m_v1 = Round(m_v1, Load64(p));
      m_v2 = Round(m_v2, Load64(p + 8));
      m_v3 = Round(m_v3, Load64(p + 16));
      m_v4 = Round(m_v4, Load64(p + 24));
    }
    m_size += bytes.size();
    m_tail = std::string_view(p, static_cast<std::size_t>(end - p));
  }

  std::uint64_t Final() const {
    std::uint64_t h;
    if (m_size >= 32) {
      h = std::rotl(m_v1, 1) + std::rotl(m_v2, 7) + std::rotl(m_v3, 12) + std::rotl(m_v4, 18);
      for (const std::uint64_t v : {m_v1, m_v2, m_v3, m_v4})
        h = (h ^ Round(0, v)) * kPrime1 + kPrime3;
    } else {
      h = kPrime3;
    }
    h += m_size;
    const char* p = m_tail.data();
    const char* const end = p + m_tail.size();
    for (; end - p >= 8; p += 8) h = std::rotl(h ^ Round(0, Load64(p)), 27) * kPrime1 + kPrime3;
    for (; p < end; ++p) {
      h = std::rotl(h ^ (static_cast<std::uint64_t>(static_cast<unsigned char>(*p)) * kPrime3),
                    11) *
          kPrime1;
    }
    return Mix(h);
  }

 private:
  std::uint64_t m_v1 = kPrime1 + kPrime2, m_v2 = kPrime2, m_v3 = 0, m_v4 = 0 - kPrime1;
  std::uint64_t m_size = 0;
  std::string_view m_tail;  // in the last piece added
};

}  // namespace

std::uint64_t FastHash(std::string_view bytes) {
  Hasher hasher;
  hasher.Add(bytes);
  return hasher.Final();
}

FileIdentity IdentifyBytes(std::string_view bytes, std::int64_t mtime_ns) {
  return {bytes.size(), mtime_ns, FastHash(bytes)};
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
  constexpr std::size_t kPiece = std::size_t{1} << 18;  // a multiple of 32
  std::vector<char> buffer(kPiece);
  Hasher hasher;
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
    hasher.Add(std::string_view(buffer.data(), filled));
    size += filled;
    if (filled < kPiece) break;
  }
  ::close(fd);
  if (!ok || size != static_cast<std::uint64_t>(info.st_size)) return std::nullopt;
  FileIdentity identity = StatIdentity(info);
  identity.hash = hasher.Final();
  return identity;
}

bool UnchangedSince(const FileIdentity& recorded, const FileIdentity& now,
                    std::int64_t written_ns) {
  // A change within the same tick of the file clock as the one before leaves the ctime as it
  // was: the stat counts only where it was recorded well before the image was written, so
  // that any change since has a later ctime.
  constexpr std::int64_t kClockMargin = 50'000'000;
  return recorded.ctime_ns != 0 && written_ns - recorded.ctime_ns >= kClockMargin &&
         recorded.size == now.size && recorded.mtime_ns == now.mtime_ns &&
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
    header.source_size = source.size;
    header.source_mtime_ns = source.mtime_ns;
    header.source_hash = source.hash;
    header.source_ctime_ns = source.ctime_ns;
    header.source_inode = source.inode;
    header.source_device = source.device;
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

struct DictionaryImage::Mapping {
  std::shared_ptr<Mapped> file;
  FileIdentity source;
  std::int64_t written_ns = 0;
  const TableEntry* table = nullptr;
  std::uint32_t section_count = 0;

  // The table's entry of the section `tag`, or null.
  const TableEntry* Entry(std::string_view tag) const {
    const std::array<char, 8> wanted = TagBytes(tag);
    for (std::uint32_t i = 0; i < section_count; ++i) {
      if (std::memcmp(table[i].tag, wanted.data(), wanted.size()) == 0) return &table[i];
    }
    return nullptr;
  }
};

std::optional<DictionaryImage> DictionaryImage::Open(const std::string& path,
                                                     const FileIdentity& source, Filling filling) {
  return OpenIf(path, filling, [&](const FileIdentity& recorded, std::int64_t) {
    return recorded.size == source.size && recorded.hash == source.hash;
  });
}

std::optional<DictionaryImage> DictionaryImage::OpenUnchanged(const std::string& path,
                                                              const FileIdentity& stat,
                                                              Filling filling) {
  return OpenIf(path, filling, [&](const FileIdentity& recorded, std::int64_t written_ns) {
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
    const std::string& path, Filling filling,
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
      header.byte_order != kByteOrderMark || header.version != kFormatVersion ||
      header.image_size != file->size) {
    return std::nullopt;
  }
  FileIdentity recorded;
  recorded.size = header.source_size;
  recorded.mtime_ns = header.source_mtime_ns;
  recorded.hash = header.source_hash;
  recorded.ctime_ns = header.source_ctime_ns;
  recorded.inode = header.source_inode;
  recorded.device = header.source_device;
  if (!fits(recorded, MtimeNs(info))) return std::nullopt;
  const std::size_t table_end =
      sizeof(Header) + static_cast<std::size_t>(header.section_count) * sizeof(TableEntry);
  if (header.section_count > 1024 || table_end > file->size) return std::nullopt;
  const std::string_view table_bytes(file->data + sizeof(Header), table_end - sizeof(Header));
  if (TableHash(header, table_bytes) != header.table_hash) return std::nullopt;
  auto mapping = std::make_shared<Mapping>();
  mapping->table = reinterpret_cast<const TableEntry*>(file->data + sizeof(Header));
  mapping->section_count = header.section_count;
  mapping->source = recorded;
  mapping->written_ns = MtimeNs(info);
  for (std::uint32_t i = 0; i < header.section_count; ++i) {
    const TableEntry& entry = mapping->table[i];
    if (entry.offset % kAlignment != 0 || entry.offset < table_end || entry.offset > file->size ||
        entry.size > file->size - entry.offset || entry.element_size == 0 ||
        entry.size % entry.element_size != 0) {
      return std::nullopt;
    }
  }
  mapping->file = std::move(file);
  DictionaryImage image(std::move(mapping));
  // The text is the one section every image must have, in the joined form.
  const auto text = image.SectionOf<char16_t>("TEXT");
  if (!text) return std::nullopt;
  if (!text->empty() && (text->size() < 2 || (*text)[text->size() - 1] != u'\n' ||
                         (*text)[text->size() - 2] != u'\r')) {
    return std::nullopt;
  }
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
  if (entry == nullptr || entry->element_size != element_size) return std::nullopt;
  return std::string_view(m_mapping->file->data + entry->offset, entry->size);
}

void DictionaryImage::ForEachSection(
    const std::function<void(std::string_view, std::string_view, std::uint32_t)>& visit) const {
  for (std::uint32_t i = 0; i < m_mapping->section_count; ++i) {
    const TableEntry& entry = m_mapping->table[i];
    const std::string_view tag(entry.tag, ::strnlen(entry.tag, sizeof entry.tag));
    visit(tag, std::string_view(m_mapping->file->data + entry.offset, entry.size),
          entry.element_size);
  }
}

SharedText DictionaryImage::Text() const {
  const std::span<const char16_t> text = *SectionOf<char16_t>("TEXT");
  return SharedText(m_mapping, std::u16string_view(text.data(), text.size()));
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
  const std::uint64_t hash = FastHash(absolute);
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
  if (auto image = DictionaryImage::Open(BesidePath(dictionary_path), source, filling)) {
    return image;
  }
  const std::string cached = CachePath(dictionary_path);
  if (cached.empty()) return std::nullopt;
  return DictionaryImage::Open(cached, source, filling);
}

std::optional<DictionaryImage> ImageCache::FindCurrent(const std::string& dictionary_path,
                                                       std::optional<FileIdentity>& source,
                                                       Filling filling) const {
  const std::optional<FileIdentity> stat = StatFile(dictionary_path);
  bool any = false;  // whether there is any image to compare the bytes with
  if (stat) {
    for (const std::string& path : {BesidePath(dictionary_path), CachePath(dictionary_path)}) {
      if (path.empty() || ::access(path.c_str(), F_OK) != 0) continue;
      any = true;
      if (auto image = DictionaryImage::OpenUnchanged(path, *stat, filling)) {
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
  const FileRecords records(m_cache_folder, m_settle);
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
