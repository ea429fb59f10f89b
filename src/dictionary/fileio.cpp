#include "dictionary/fileio.h"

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

int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no error and no progress: stop rather than spin
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.Get() < 0) throw FileCreateError(path);
  if (WriteAll(fd.Get(), bytes) != 0) throw WriteError();
  if (!fd.Close()) throw WriteError();
}

void ReplaceFile(const std::string& path, std::string_view bytes, Wording wording) {
  const auto create_error = [&](int error) {
    return wording == Wording::kPlain ? FileCreateError(path) : FileCreateError(path, error);
  };
  const auto write_error = [&](int error) {
    return wording == Wording::kPlain ? WriteError() : WriteError(path, error);
  };
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw create_error(errno);
  try {
    if (::fchmod(fd, NewFileMode()) != 0) throw create_error(errno);
    if (const int error = WriteAll(fd, bytes); error != 0) throw write_error(error);
    if (::fsync(fd) != 0) throw write_error(errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  // A late write error of the file system shows in close.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw write_error(error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw create_error(error);
  }
}

}  // namespace tovanel::dictionary
