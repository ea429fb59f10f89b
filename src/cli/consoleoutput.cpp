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

}  // namespace tovanel::cli
