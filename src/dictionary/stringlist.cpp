#include "dictionary/stringlist.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace tovanel::dictionary {

namespace {

// The permissions an ordinary new file gets: 0666 without the process's umask, read
// from /proc so that the umask is never changed, not even for a moment.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 0644;
}

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }
  // Closes now and reports whether the close succeeded (a late write error shows here).
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p != '\0') {
    const char* q = p;
    while (q != end && *q != '\r' && *q != '\n' && *q != '\0') ++q;
    lines.emplace_back(p, q);
    if (q != end && *q == '\r') ++q;
    if (q != end && *q == '\n') ++q;
    p = q;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string text;
  ResizeLarge(text, size);
  text.clear();
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string ReadFileBytes(const std::string& path) {
  // Only a regular file is read: a FIFO would wait for a writer, a device such as /dev/zero
  // never ends, a folder holds no text. O_NONBLOCK keeps the open of a FIFO from waiting;
  // it is taken off again before a regular file is read.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(fd.Get(), F_SETFL, 0) != 0) {
    throw FileOpenError(path);
  }
  // One buffer of the file's size (plus one byte, to see the end in the first read); it
  // grows only if the file grew meanwhile.
  std::string bytes;
  ResizeLarge(bytes, static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ReadError();
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

std::string_view StringList::Line(std::size_t index) const {
  const std::size_t start = m_starts.at(index);
  const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
  return std::string_view(m_text).substr(start, end - start - 2);
}

std::vector<std::string> StringList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) lines.emplace_back(Line(i));
  return lines;
}

void StringList::Add(std::string_view line) {
  m_starts.push_back(m_text.size());
  m_text += line;
  m_text += "\r\n";
}

void StringList::Clear() {
  m_text.clear();
  m_text.shrink_to_fit();
  m_starts.clear();
  m_starts.shrink_to_fit();
}

void StringList::SetText(std::string text) {
  // Most files already have the joined form (CR LF after every line, no zero byte, no other
  // break): then the bytes are kept as they are and only the line starts are found.
  std::vector<std::size_t> starts;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  bool joined = true;
  while (p != end && joined) {
    starts.push_back(static_cast<std::size_t>(p - begin));
    while (p != end && static_cast<unsigned char>(*p) > '\r') ++p;
    while (p != end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    joined = p + 1 < end && p[0] == '\r' && p[1] == '\n';
    p += 2;
  }
  if (joined) {
    m_text = std::move(text);
    m_starts = std::move(starts);
    return;
  }
  const std::vector<std::string> lines = SplitLines(text);
  m_text = JoinLines(lines);
  m_starts.clear();
  m_starts.reserve(lines.size());
  std::size_t start = 0;
  for (const std::string& line : lines) {
    m_starts.push_back(start);
    start += line.size() + 2;
  }
}

void StringList::LoadFromFile(const std::string& path) { SetText(ReadFileBytes(path)); }

void WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WriteError();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void StringList::SaveToFile(const std::string& path) const {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.Get() < 0) throw FileCreateError(path);
  WriteAllBytes(fd.Get(), m_text);
  if (!fd.Close()) throw WriteError();
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw FileCreateError(path);
  try {
    if (::fchmod(fd, NewFileMode()) != 0) throw FileCreateError(path);
    WriteAllBytes(fd, bytes);
    if (::fsync(fd) != 0) throw WriteError();
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  // A late write error of the file system shows in close.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    throw WriteError();
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw FileCreateError(path);
  }
}

}  // namespace tovanel::dictionary
