#include "dictionary/dictionarystore.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <sys/stat.h>

#include <chrono>

namespace tovanel::dictionary {

DictionaryStore::DictionaryStore() = default;

void DictionaryStore::SetText(std::string text) {
  m_image.reset();
  m_source.reset();
  m_source_path.clear();
  m_search_text = SharedText(DecodeShiftJis(text));
  m_text = std::move(text);
}

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The file's size, mtime and inode, to see whether it changed while it was read.
struct FileStamp {
  off_t size = -1;
  std::int64_t mtime_ns = 0;
  ino_t inode = 0;
  std::optional<FileIdentity> stat;  // the stat part of the file's identity
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_size,
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          info.st_ino, StatFile(path)};
}

// The identity of `bytes`, the file's as `stamp` says.
FileIdentity IdentityOf(std::string_view bytes, const FileStamp& stamp) {
  FileIdentity identity = stamp.stat.value_or(FileIdentity());
  identity.size = bytes.size();
  identity.mtime_ns = stamp.mtime_ns;
  identity.hash = HashBytes(bytes);
  return identity;
}

// ReadFileBytes, and when `identity` is given, the identity of the bytes read: only when
// they are surely the file's, not those of a file changing meanwhile.
std::string ReadIdentified(const std::string& path, std::optional<FileIdentity>* identity) {
  const FileStamp before = identity != nullptr ? StampOf(path) : FileStamp();
  std::string bytes = ReadFileBytes(path);
  if (identity != nullptr) {
    const FileStamp after = StampOf(path);
    if (before == after && after.size == static_cast<off_t>(bytes.size())) {
      *identity = IdentityOf(bytes, after);
    }
  }
  return bytes;
}

SharedText LoadAndDecode(const std::string& path, LoadTimings* timings,
                         std::optional<FileIdentity>* identity) {
  const auto start = Clock::now();
  auto loaded = start;
  SharedText text;
  WithinMemory(OutOfMemoryError::File(path), [&] {
    const std::string bytes = ReadIdentified(path, identity);
    loaded = Clock::now();
    text = SearchTextOf(bytes);
  });
  if (timings != nullptr) {
    timings->loading = Milliseconds(start, loaded);
    timings->converting = Milliseconds(loaded, Clock::now());
  }
  return text;
}

}  // namespace

void DictionaryStore::Load(const std::string& path) {
  m_lines.Clear();
  m_lines_path.clear();
  SetText({});
  try {
    WithinMemory(OutOfMemoryError::File(path), [&] {
      if (!m_images) {
        m_lines.LoadFromFile(path);
        SetText(CopyLarge(m_lines.Text()));
        return;
      }
      // An image of the file as it is: nothing to read until the lines are asked for (the
      // merge replaces them unread; a search needs only the image).
      std::optional<FileIdentity> source;
      // The rhyme index fills in its own sections where it is offered the image.
      // A damaged image is none: the file answers and the image is written anew.
      m_image = m_images->FindCurrent(path, source, Filling::kSearchText);
      if (m_image && !m_image->CheckSearchSections()) m_image.reset();
      if (m_image) {
        m_search_text = m_image->Text();
        m_lines_path = path;
        m_source = m_image->Source();
        m_source_path = path;
        return;
      }
      std::optional<FileIdentity> identity;
      std::string bytes = ReadIdentified(path, &identity);
      m_search_text = SearchTextOf(bytes);
      m_lines.SetText(std::move(bytes));
      m_source = identity;
      if (identity) {
        m_source_path = path;
        std::vector<std::uint32_t> line_starts;
        m_images->Write(path, *identity, SearchTextContents(*m_search_text, line_starts));
      }
    });
  } catch (...) {
    m_lines.Clear();
    m_lines_path.clear();
    m_search_text = SharedText();
    m_image.reset();
    m_source.reset();
    m_source_path.clear();
    throw;
  }
}

StringList& DictionaryStore::LinesLoaded() const {
  if (!m_lines_path.empty()) {
    const std::string path = std::move(m_lines_path);
    m_lines_path.clear();
    WithinMemory(OutOfMemoryError::File(path), [&] { m_lines.LoadFromFile(path); });
  }
  return m_lines;
}

SharedText SearchTextOf(std::string_view file_bytes) {
  // Most files are already in the joined form; the others are decoded again once rewritten.
  bool joined = false;
  std::u16string decoded = DecodeShiftJis(file_bytes, &joined);
  if (!joined) decoded = DecodeShiftJis(JoinLines(SplitLines(file_bytes)));
  return SharedText(std::move(decoded));
}

SharedText LoadSearchText(const std::string& path, LoadTimings* timings) {
  return LoadAndDecode(path, timings, nullptr);
}

SharedText LoadSearchText(const std::string& path, const ImageCache& images, PendingImage& pending,
                          LoadTimings* timings, std::optional<DictionaryImage>* image) {
  pending = PendingImage();
  if (image != nullptr) image->reset();
  const auto start = Clock::now();
  // Any trouble here means no image; the plain load below then gives the file's own errors.
  std::optional<FileIdentity> source;
  std::optional<DictionaryImage> found = images.FindCurrent(path, source, Filling::kSearchText);
  // A damaged image is none: the file answers, and `pending` then writes the image anew.
  if (found && found->CheckSearchSections()) {
    if (timings != nullptr) *timings = {Milliseconds(start, Clock::now()), 0};
    SharedText text = found->Text();
    if (image != nullptr) *image = std::move(found);
    return text;
  }
  std::optional<FileIdentity> identity;
  SharedText text = LoadAndDecode(path, timings, &identity);
  if (identity) {
    pending.m_images = images;
    pending.m_path = path;
    pending.m_source = *identity;
    pending.m_text = text;
  }
  return text;
}

std::optional<FileIdentity> WriteImageOf(const ImageCache& images, const std::string& path,
                                         std::string_view bytes, const SharedText& text,
                                         std::span<const std::uint32_t> ranks,
                                         const MoreSections& more) noexcept {
  try {
    const FileStamp stamp = StampOf(path);
    if (stamp.size != static_cast<off_t>(bytes.size())) return std::nullopt;
    std::vector<std::uint32_t> line_starts;
    ImageContents contents = SearchTextContents(*text, line_starts, ranks);
    if (more) more(contents);
    const FileIdentity identity = IdentityOf(bytes, stamp);
    if (!images.Write(path, identity, contents)) return std::nullopt;
    return identity;
  } catch (...) {
    return std::nullopt;
  }
}

void DictionaryStore::TakeWrittenFile(const std::string& path, const FileIdentity& written) {
  m_source = written;
  m_source_path = path;
}

bool PendingImage::Write(std::span<const std::uint32_t> ranks,
                         const MoreSections& more) const noexcept {
  if (!m_images) return false;
  try {
    std::vector<std::uint32_t> line_starts;
    ImageContents contents = SearchTextContents(*m_text, line_starts, ranks);
    if (more) more(contents);
    return m_images->Write(m_path, m_source, contents);
  } catch (...) {
    return false;
  }
}

}  // namespace tovanel::dictionary
