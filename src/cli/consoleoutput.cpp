#include "cli/consoleoutput.h"

#include "dictionary/errors.h"

#include <errno.h>
#include <unistd.h>

namespace tovanel::cli {

void WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) throw BrokenPipe{};
      throw dictionary::WriteError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteErr(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tovanel::cli
