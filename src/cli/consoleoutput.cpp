#include "cli/consoleoutput.h"

#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <errno.h>
#include <unistd.h>

namespace tovanel::cli {

namespace {

// What `fd` writes to, for a message: "/dev/full", "/home/u/out.txt"; "stdout" for fd 1
// when the system does not say.
std::string FileName(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
    return std::string(target, static_cast<std::size_t>(n));
  }
  return fd == STDOUT_FILENO ? "stdout" : "fd " + std::to_string(fd);
}

}  // namespace

void WriteOut(int fd, std::string_view bytes) {
  const int error = dictionary::WriteAll(fd, bytes);
  if (error == EPIPE) throw BrokenPipe{};
  if (error != 0) throw dictionary::WriteError(FileName(fd), error);
}

void WriteErr(int fd, std::string_view bytes) noexcept { dictionary::WriteAll(fd, bytes); }

}  // namespace tovanel::cli
