// Writing to the console: stdout carries the results, stderr the caption and messages.
// A reader that went away (`| head`) is not a failure: writing then raises `BrokenPipe`,
// which the tool turns into a quiet exit with status 0.
#pragma once

#include <string>
#include <string_view>

namespace tovanel::cli {

// Deliberately no tovanel::Error: nothing may report it as an error.
struct BrokenPipe {};

// Writes all of `bytes` to `fd`. Throws BrokenPipe on EPIPE and dictionary::WriteError,
// naming the file behind `fd` and the reason, on any other failure.
void WriteOut(int fd, std::string_view bytes);

// Writes to stderr as far as it goes; a failure there has nowhere to be reported.
void WriteErr(int fd, std::string_view bytes) noexcept;

// A TSV field: a backslash, a tab, a line break or the field's own `separator` inside it
// is written with a backslash, so every row keeps its columns and a surface holding 、
// stays one surface.   a<TAB>b ⇒ a\tb   あ、い (separator 、) ⇒ あ\、い   a\b ⇒ a\\b
void AppendTsvField(std::string& out, std::u16string_view text, char16_t separator = 0);

}  // namespace tovanel::cli
