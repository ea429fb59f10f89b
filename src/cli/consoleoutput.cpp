#include "cli/consoleoutput.h"

#include "dictionary/encoding.h"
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

void AppendTsvField(std::string& out, std::u16string_view text, char16_t separator) {
  std::size_t plain = 0;  // where the run of characters written as they are begins
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char* escape = c == u'\\'   ? "\\\\"
                         : c == u'\t' ? "\\t"
                         : c == u'\n' ? "\\n"
                         : c == u'\r' ? "\\r"
                                      : nullptr;
    if (escape == nullptr && c != separator) continue;
    // Whole runs, so that a surrogate pair is never cut in two.
    dictionary::AppendUtf8(out, text.substr(plain, i - plain));
    if (escape != nullptr) {
      out += escape;
      plain = i + 1;
    } else {
      out += '\\';
      plain = i;
    }
  }
  dictionary::AppendUtf8(out, text.substr(plain));
}

}  // namespace tovanel::cli
