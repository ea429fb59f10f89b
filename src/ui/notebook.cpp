#include "ui/notebook.h"

#include "dictionary/datafolder.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"
#include "dictionary/stringlist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace tovanel::ui {

namespace {

const char kFileName[] = "notebook.txt";

// The notebook's descriptor, locked for one add and closed (which unlocks it) on every way out.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {
    if (m_fd < 0) throw dictionary::FileCreateError(path, errno);
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::close(m_fd);
        throw dictionary::FileCreateError(path, error);
      }
    }
  }
  ~LockedFile() { ::close(m_fd); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// What an add needs to know of the notebook behind `fd`: which of the rows `wanted` it holds as
// lines already (compared byte for byte), its size and its last byte. Read from its start in
// pieces, keeping no line longer than the longest wanted: a notebook of any size costs one
// piece of memory.
struct Held {
  std::unordered_set<std::string> rows;
  off_t size = 0;
  char last = '\n';
};

Held HeldRows(int fd, const std::unordered_set<std::string>& wanted, std::size_t longest) {
  Held held;
  std::string line;
  bool too_long = false;
  const auto line_ends = [&] {
    if (!too_long && wanted.contains(line)) held.rows.insert(line);
    line.clear();
    too_long = false;
  };
  std::vector<char> piece(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), held.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw dictionary::ReadError();
    if (n == 0) break;
    for (const char c : std::string_view(piece.data(), static_cast<std::size_t>(n))) {
      if (c == '\n' || c == '\r') {
        line_ends();
      } else if (!too_long) {
        too_long = line.size() == longest;
        if (!too_long) line += c;
      }
    }
    held.size += n;
    held.last = piece[static_cast<std::size_t>(n) - 1];
  }
  line_ends();
  return held;
}

}  // namespace

std::string NotebookPath(const char* xdg_data_home, const char* home) {
  dictionary::DataEnvironment environment;
  environment.xdg_data_home = xdg_data_home != nullptr ? xdg_data_home : "";
  environment.home = home != nullptr ? home : "";
  const std::string folder = dictionary::UserFolder(environment);
  return folder.empty() ? folder : folder + kFileName;
}

std::string NotebookPath() {
  return NotebookPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::vector<std::u16string> ReadNotebook(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return {};
  std::vector<std::u16string> rows;
  dictionary::WithinMemory(dictionary::OutOfMemoryError::File(path), [&] {
    for (const std::string& line : dictionary::SplitLines(dictionary::ReadFileBytes(path)))
      rows.push_back(dictionary::Utf8ToUtf16(line));
  });
  return rows;
}

std::size_t AddToNotebook(const std::string& path, const std::vector<std::u16string>& rows) {
  bool any = false;
  for (const std::u16string& row : rows) any = any || !row.empty();
  if (!any) return 0;
  if (path.empty()) {
    throw Error(
        "ネタ帳の置き場所がわかりません: HOME が設定されておらず、XDG_DATA_HOME も絶対パスでは"
        "ありません");
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw dictionary::FileCreateError(folder.string(), error.value());

  const LockedFile file(path);
  // The rows as stored, compared byte for byte: a row that is not UTF-8 matches no new row.
  std::vector<std::string> lines;
  std::unordered_set<std::string> wanted;
  std::size_t longest = 0;
  for (const std::u16string& row : rows) {
    std::string line = dictionary::Utf16ToUtf8(row);
    if (line.empty() || !wanted.insert(line).second) continue;
    longest = std::max(longest, line.size());
    lines.push_back(std::move(line));
  }
  const Held held = HeldRows(file.Get(), wanted, longest);
  std::string added_bytes;
  if (held.size > 0 && held.last != '\n') added_bytes += '\n';
  std::size_t added = 0;
  for (const std::string& line : lines) {
    if (held.rows.contains(line)) continue;
    added_bytes += line;
    added_bytes += '\n';
    ++added;
  }
  if (added == 0) return 0;
  int failure = dictionary::WriteAll(file.Get(), added_bytes);
  if (failure == 0 && ::fsync(file.Get()) != 0) failure = errno;
  if (failure != 0) {
    // Whatever part of the rows reached the file goes again: the notebook is as it was. Should
    // that fail too, the write error is still what the user must hear of.
    const bool restored = ::ftruncate(file.Get(), held.size) == 0;
    static_cast<void>(restored);
    throw dictionary::WriteError(path, failure);
  }
  return added;
}

}  // namespace tovanel::ui
