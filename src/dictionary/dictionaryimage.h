// The prepared dictionary image: the dictionary's UTF-16 search text and the tables made
// from it, written once to a cache file and mapped read-only by every later run, so that a
// run skips reading and converting the dictionary. An internal cache, never a source of
// truth: an image counts only for the exact dictionary bytes it was made of, and anything
// wrong with it (another dictionary, another format version or byte order, a truncated or
// damaged file) makes it no image at all. Each section carries its own checksum, checked the
// first time a run uses the section: a run pays for the bytes it reads, and a damaged section
// is never used (the run answers from the dictionary and the image is written anew).
//
// File layout (native byte order, each section aligned to 64 bytes):
//   header    "TVNIMAGE", byte-order mark, format version, image size, the section count, an
//             XXH3 of header and section table, the dictionary's FileIdentity (96 bytes)
//   table     per section: an 8-byte tag, the element size, offset, byte size and XXH3
//   sections  "TEXT" (char16_t: the search text, every line ending CR LF) and "LINES"
//             (uint32: where each line starts in it) and whatever later tables add
#pragma once

#include "dictionary/sharedtext.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::dictionary {

// XXH3 (64 bits) of bytes, to tell one dictionary's bytes from another's and a damaged
// section from a sound one (not against an adversary: the image is the user's own cache).
std::uint64_t HashBytes(std::string_view bytes);

// A damaged image is reported through this, once per process (until it is set again): a
// message of one line. Unset: the line goes to stderr.
using DamageReport = std::function<void(const std::string& message)>;
void SetImageDamageReport(DamageReport report);
// Reports the image at `path` as damaged (and to be written anew), unless one was already.
void ReportDamagedImage(const std::string& path) noexcept;

// A section of an image that a run needs is damaged: the run goes on as without the image.
class DamagedImage : public std::runtime_error {
 public:
  explicit DamagedImage(const std::string& path);
};

// The exact file an image was made of.
struct FileIdentity {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t hash = 0;
  // Where known (else 0): the inode's change time, which every write and every setting of the
  // mtime moves to now, and the file's inode and device. An image whose recorded stat equals
  // the file's in all of these and the size and mtime is of the same bytes without hashing
  // them; else the size and hash decide.
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file at `path` as it is now, its bytes hashed in pieces;
// nothing when it cannot be read.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// The stat part of the identity of the regular file at `path` (no hash); nothing when there is
// no such file.
std::optional<FileIdentity> StatFile(const std::string& path);

// Whether the file whose stat is `now` (StatFile) is the one `recorded` was taken of, not
// changed since, by its stat alone; `written_ns`: when what recorded it was written.
bool UnchangedSince(const FileIdentity& recorded, const FileIdentity& now, std::int64_t written_ns);

// The identity of `bytes`, read from a file whose size and mtime were `size` and `mtime_ns`.
FileIdentity IdentifyBytes(std::string_view bytes, std::int64_t mtime_ns);

// The sections of an image to be written.
class ImageContents {
 public:
  ImageContents() = default;
  // Sections may point into the contents' own bytes, which a copy would not carry along.
  ImageContents(const ImageContents&) = delete;
  ImageContents& operator=(const ImageContents&) = delete;
  ImageContents(ImageContents&&) = default;
  ImageContents& operator=(ImageContents&&) = default;

  // `tag`: up to 8 ASCII characters, one section per tag; `element_size` is what a reader
  // checks the section's size against.
  void AddSection(std::string_view tag, std::string_view bytes, std::uint32_t element_size = 1);
  template <typename T>
  void AddSection(std::string_view tag, std::span<const T> items) {
    AddSection(tag,
               std::string_view(reinterpret_cast<const char*>(items.data()), items.size_bytes()),
               sizeof(T));
  }
  // A section of bytes the contents keep.
  void AddOwnedSection(std::string_view tag, std::string bytes, std::uint32_t element_size = 1);

  // Writes the whole image of the dictionary `source` to `fd`; the errno of a failed write,
  // else 0.
  int WriteTo(int fd, const FileIdentity& source) const noexcept;

 private:
  struct Section {
    std::string tag;
    std::string_view bytes;
    std::uint32_t element_size;
  };
  std::vector<Section> m_sections;
  std::deque<std::string> m_owned;  // a deque: its strings stay where they are
};

// The section of the sort ranks (uint32, one per line), which the search layer computes and
// reads; an image may lack it.
inline constexpr std::string_view kRanksSection = "RANKS";
// The rank of a line that has none.
inline constexpr std::uint32_t kNoRank = UINT32_MAX;

// The contents of an image of the search text `text`: its TEXT and LINES sections, and the
// RANKS section when `ranks` holds any.
ImageContents SearchTextContents(std::u16string_view text, std::vector<std::uint32_t>& line_starts,
                                 std::span<const std::uint32_t> ranks = {});

// Which of a mapped image's pages are filled in at once: all (most of it will be read), the
// search text's sections (a search reads no more), or none (FillIn then fills in the parts
// that will be read). The rest are filled in as they are read.
enum class Filling { kWhole, kSearchText, kAsRead };

class FileRecords;

// One valid image, mapped read-only.
class DictionaryImage {
 public:
  // Maps the image at `path` when it is a valid image of a dictionary with the identity
  // `source`; nothing otherwise (missing, unreadable, another dictionary, damaged).
  // `records`, when given: where an image whose sections were all found sound is recorded
  // (Vouch), and such an image, unchanged since (by its stat), is not hashed again.
  static std::optional<DictionaryImage> Open(const std::string& path, const FileIdentity& source,
                                             Filling filling = Filling::kWhole,
                                             const FileRecords* records = nullptr);
  // Maps the image at `path` when it is valid and records exactly the stat `stat` (StatFile)
  // of its dictionary, a file not changed since the image was made.
  static std::optional<DictionaryImage> OpenUnchanged(const std::string& path,
                                                      const FileIdentity& stat,
                                                      Filling filling = Filling::kWhole,
                                                      const FileRecords* records = nullptr);

  // For the end of a run: hashes every section not checked yet, checks the shape of the line
  // starts and ranks (as a search would) and, when all are sound, records the image (by its
  // stat) as checked, so that later runs skip the hashing until the file changes. Nothing without
  // records, or where the image was recorded already. Never throws.
  void Vouch() const noexcept;

  // Fills in the pages of the whole image, or of its section `tag`, at once: on some machines
  // a page filled in on its first read costs ten times one of a batch.
  void FillIn() const;
  void FillIn(std::string_view tag) const;

  // The identity of the dictionary the image was made of, and when the image was written.
  const FileIdentity& Source() const;
  std::int64_t WrittenNs() const;

  // A section's bytes, or nothing when the image has no such section, its element size is
  // not `element_size` or its bytes are not those written (hashed on the run's first ask;
  // Damaged() then tells, and the damage is reported). Valid while the image (or a text taken
  // from it) lives.
  std::optional<std::string_view> Section(std::string_view tag,
                                          std::uint32_t element_size = 1) const;
  template <typename T>
  std::optional<std::span<const T>> SectionOf(std::string_view tag) const {
    const auto bytes = Section(tag, sizeof(T));
    if (!bytes) return std::nullopt;
    return std::span<const T>(reinterpret_cast<const T*>(bytes->data()), bytes->size() / sizeof(T));
  }

  // Whether a section proved damaged: the image is to be written anew.
  bool Damaged() const;
  const std::string& Path() const;

  // The search sections as a search reads them, checked on their first use: the text, the
  // line starts (the first 0, each after the one before, inside the text after a line break)
  // and the ranks where the image has them (one per line, each below the line count or
  // kNoRank, no two alike). Nothing when the section is damaged or (ranks) missing.
  std::optional<std::span<const std::uint32_t>> LineStarts() const;
  std::optional<std::span<const std::uint32_t>> Ranks() const;
  // All three: false when any is damaged, and the image is then no image for a search.
  bool CheckSearchSections() const;

  // Every section, unchecked: its tag, bytes and element size.
  void ForEachSection(const std::function<void(std::string_view tag, std::string_view bytes,
                                               std::uint32_t element_size)>& visit) const;

  // The search text (checked); it keeps the mapping alive. Throws DamagedImage.
  SharedText Text() const;
  // What keeps the mapping alive, for views into sections that outlive this object.
  std::shared_ptr<const void> Owner() const { return m_mapping; }

 private:
  struct Mapping;
  static std::optional<DictionaryImage> OpenIf(
      const std::string& path, Filling filling, const FileRecords* records,
      const std::function<bool(const FileIdentity&, std::int64_t written_ns)>& fits);
  explicit DictionaryImage(std::shared_ptr<const Mapping> mapping)
      : m_mapping(std::move(mapping)) {}
  std::shared_ptr<const Mapping> m_mapping;
};

// In the cache folder `folder` (ending with "/"), the file of `path` with `extension`, named
// by a hash of the path's absolute form ("….csv", ".img" ⇒ folder + "0123456789abcdef.img");
// "" without a folder or when the absolute path is unknown.
std::string CacheFileOf(const std::string& folder, const std::string& path,
                        std::string_view extension);
// Makes the cache folder `folder` and its parents as needed (~/.cache may be missing too).
void MakeCacheFolder(const std::string& folder);

// Where the images of dictionaries lie and are written: beside the dictionary
// ("dic/naist-jdic_sjis.csv" ⇒ "dic/naist-jdic_sjis.csv.img") when that folder is writable,
// else in a cache folder, named by a hash of the dictionary's absolute path.
class ImageCache {
 public:
  // `cache_folder` ends with "/" or is "" (no cache folder). `settle`: how old a
  // dictionary's ctime must be for a record of its identity (filerecord.h).
  explicit ImageCache(std::string cache_folder,
                      std::chrono::nanoseconds settle = std::chrono::seconds(2))
      : m_cache_folder(std::move(cache_folder)), m_settle(settle) {}

  const std::string& Folder() const { return m_cache_folder; }
  std::chrono::nanoseconds Settle() const { return m_settle; }

  // The running process's: $XDG_CACHE_HOME/tovanel/, else ~/.cache/tovanel/ (absolute
  // values only); nothing when $TOVANEL_NO_IMAGE is set and not empty, which turns images off.
  static std::optional<ImageCache> ForProcess();

  static std::string BesidePath(const std::string& dictionary_path);
  // "" without a cache folder or when the dictionary's absolute path is unknown.
  std::string CachePath(const std::string& dictionary_path) const;

  // The first valid image of the dictionary `source` read from `dictionary_path`: beside it,
  // then in the cache folder.
  std::optional<DictionaryImage> Find(const std::string& dictionary_path,
                                      const FileIdentity& source,
                                      Filling filling = Filling::kWhole) const;
  // The valid image of the dictionary at `dictionary_path` as it is now: one whose recorded
  // stat is the file's, else (the file's bytes hashed) Find. `source` gets the file's identity,
  // nothing when it cannot be read; without its hash (0) when there was no image at all.
  std::optional<DictionaryImage> FindCurrent(const std::string& dictionary_path,
                                             std::optional<FileIdentity>& source,
                                             Filling filling = Filling::kWhole) const;

  // Writes the image (a temporary file renamed into place) beside the dictionary when that
  // folder is writable, else in the cache folder (made when missing). False when neither
  // could take it: the program then simply runs without an image. Never throws.
  bool Write(const std::string& dictionary_path, const FileIdentity& source,
             const ImageContents& contents) const noexcept;

 private:
  std::string m_cache_folder;
  std::chrono::nanoseconds m_settle;
};

}  // namespace tovanel::dictionary
