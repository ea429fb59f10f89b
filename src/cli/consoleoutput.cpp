#include "cli/consoleoutput.h"

#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <errno.h>

namespace tovanel::cli {

void WriteOut(int fd, std::string_view bytes) {
  const int error = dictionary::WriteAll(fd, bytes);
  if (error == EPIPE) throw BrokenPipe{};
  if (error != 0) throw dictionary::WriteError();
}

void WriteErr(int fd, std::string_view bytes) noexcept { dictionary::WriteAll(fd, bytes); }

std::string ErrorBoxText(std::string message) {
  // UTF-8: the last byte of a non-ASCII character is 0x80 or above, so a byte test serves.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) message += '.';
  return message;
}

}  // namespace tovanel::cli
