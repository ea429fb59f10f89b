#include "dictionary/dictionarystore.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"
#include "dictionary/filerecord.h"

#include <sys/stat.h>

#include <chrono>

namespace tovanel::dictionary {

DictionaryStore::DictionaryStore() = default;

void DictionaryStore::SetText(std::string text) {
  m_image.reset();
  m_search_text = SharedText(DecodeShiftJis(text));
  m_text = std::move(text);
}

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

FileRecords RecordsOf(const ImageCache& images) {
  return FileRecords(images.Folder(), images.Settle());
}

// ReadFileBytes, and when `identity` is given, the identity of the bytes read: only when
// they are surely the file's, not those of a file changing meanwhile; `known` is the identity
// of the file when its stat was `known_stat` (no need to hash the bytes again), and `stat`
// gets the stat the bytes were read under.
std::string ReadIdentified(const std::string& path, std::optional<FileIdentity>* identity,
                           const std::optional<FileStat>& known_stat = std::nullopt,
                           const std::optional<FileIdentity>& known = std::nullopt,
                           std::optional<FileStat>* stat = nullptr) {
  const std::optional<FileStat> before =
      identity != nullptr ? StatOfFile(path) : std::optional<FileStat>();
  std::string bytes = ReadFileBytes(path);
  if (identity != nullptr && before) {
    const std::optional<FileStat> after = StatOfFile(path);
    if (after == before && after->size == bytes.size()) {
      *identity = known && known_stat == after ? *known : IdentifyBytes(bytes, after->mtime_ns);
      if (stat != nullptr) *stat = after;
    }
  }
  return bytes;
}

SharedText LoadAndDecode(const std::string& path, LoadTimings* timings,
                         std::optional<FileIdentity>* identity,
                         const std::optional<FileStat>& known_stat = std::nullopt,
                         const std::optional<FileIdentity>& known = std::nullopt) {
  const auto start = Clock::now();
  auto loaded = start;
  SharedText text;
  WithinMemory(OutOfMemoryError::File(path), [&] {
    const std::string bytes = ReadIdentified(path, identity, known_stat, known);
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
  m_image.reset();
  try {
    WithinMemory(OutOfMemoryError::File(path), [&] {
      if (!m_images) {
        m_lines.LoadFromFile(path);
        SetText(CopyLarge(m_lines.Text()));
        return;
      }
      const FileRecords records = RecordsOf(*m_images);
      // A file recorded as it is now, with its image: nothing to read until the lines are
      // asked for (the merge reads them; a search needs only the image).
      if (const std::optional<FileIdentity> recorded = records.Recorded(path)) {
        if ((m_image = m_images->Find(path, *recorded))) {
          m_search_text = m_image->Text();
          m_lines_path = path;
          return;
        }
      }
      // The file is read for its lines anyway; its bytes then say which image fits.
      std::optional<FileIdentity> identity;
      std::optional<FileStat> stat;
      std::string bytes = ReadIdentified(path, &identity, std::nullopt, std::nullopt, &stat);
      if (identity) m_image = m_images->Find(path, *identity);
      m_search_text = m_image ? m_image->Text() : SearchTextOf(bytes);
      m_lines.SetText(std::move(bytes));
      if (!m_image && identity) {
        std::vector<std::uint32_t> line_starts;
        m_images->Write(path, *identity, SearchTextContents(*m_search_text, line_starts));
      }
      if (identity && stat) records.Record(path, *stat, *identity);
    });
  } catch (...) {
    m_lines.Clear();
    m_lines_path.clear();
    m_search_text = SharedText();
    m_image.reset();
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
  const FileRecords records = RecordsOf(images);
  std::optional<FileIdentity> source = records.Recorded(path);
  std::optional<FileStat> stat;
  if (!source) {
    stat = StatOfFile(path);
    source = IdentifyFile(path);
  }
  if (source) {
    if (std::optional<DictionaryImage> found = images.Find(path, *source)) {
      if (stat) records.Record(path, *stat, *source);
      if (timings != nullptr) *timings = {Milliseconds(start, Clock::now()), 0};
      SharedText text = found->Text();
      if (image != nullptr) *image = std::move(found);
      return text;
    }
  }
  std::optional<FileIdentity> identity;
  SharedText text = LoadAndDecode(path, timings, &identity, stat, source);
  if (identity) {
    pending.m_images = images;
    pending.m_path = path;
    pending.m_source = *identity;
    pending.m_text = text;
  }
  return text;
}

bool WriteImageOf(const ImageCache& images, const std::string& path, std::string_view bytes,
                  const SharedText& text, std::span<const std::uint32_t> ranks) noexcept {
  try {
    const std::optional<FileStat> stat = StatOfFile(path);
    if (!stat || stat->size != bytes.size()) return false;
    std::vector<std::uint32_t> line_starts;
    return images.Write(path, IdentifyBytes(bytes, stat->mtime_ns),
                        SearchTextContents(*text, line_starts, ranks));
  } catch (...) {
    return false;
  }
}

bool PendingImage::Write(std::span<const std::uint32_t> ranks) const noexcept {
  if (!m_images) return false;
  try {
    std::vector<std::uint32_t> line_starts;
    return m_images->Write(m_path, m_source, SearchTextContents(*m_text, line_starts, ranks));
  } catch (...) {
    return false;
  }
}

}  // namespace tovanel::dictionary
