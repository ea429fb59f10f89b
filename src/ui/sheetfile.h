// The lyric sheet's file: its bytes decoded in the encoding they are in (UTF-8, Shift-JIS or
// EUC-JP) and written back in it with the same line breaks, a stamp that tells when another
// program (or window) changed the file, and a lock that tells a second window the sheet is
// open. No Qt here, so that all of it is tested without a window.
#pragma once

#include "dictionary/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel::ui {

// A file the sheet refuses to open (binary, or in no encoding it reads); the message says
// why in the user's words.
class SheetFileError : public Error {
 public:
  using Error::Error;
};

enum class SheetEncoding { kUtf8, kShiftJis, kEucJp };

// The name the status line shows: "UTF-8", "Shift_JIS", "EUC-JP".
const char* EncodingName(SheetEncoding encoding);

// How a sheet's text is written in its file.
struct SheetFormat {
  SheetEncoding encoding = SheetEncoding::kUtf8;
  bool byte_order_mark = false;  // UTF-8 only
  bool crlf = false;             // lines end in CR LF
  bool final_newline = true;     // the last line ends in a line break
  friend bool operator==(const SheetFormat&, const SheetFormat&) = default;
};

struct SheetText {
  std::u16string text;  // lines joined by LF; no final line break (the format keeps it)
  SheetFormat format;
};

// Decodes a file's bytes: a UTF-8 byte-order mark, else valid UTF-8, else what ICU's charset
// detection finds among Shift-JIS (code page 932) and EUC-JP that decodes without a fault.
// Throws SheetFileError for bytes that look binary (a zero byte, control characters) or that
// decode in none of them.
//   "a\r\nb\r\n" ⇒ {"a\nb", UTF-8, crlf, final_newline}    "\x82\xa0" ⇒ {"あ", Shift_JIS}
SheetText DecodeSheet(std::string_view bytes);

// The bytes of `text` (LF line breaks) in `format`; nothing when a character has no code in
// its encoding (the caller then asks before writing it in another).
std::optional<std::string> EncodeSheet(std::u16string_view text, const SheetFormat& format);

// What a file was when the sheet last read or wrote it; a file changed since has another.
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp StampOf(const std::string& path);

// Holds an advisory lock (flock) on a lock file for one sheet while it is open, so that a
// second window, in this process or another, learns the sheet is taken. The lock ends with
// the object, or with the process if it dies.
class SheetLock {
 public:
  // The lock for `sheet_path`, kept as a file in `lock_folder`. Taken() is false when
  // another holds it (or the lock file cannot be made: the sheet then works unlocked).
  SheetLock(const std::string& lock_folder, const std::string& sheet_path);
  ~SheetLock();
  SheetLock(const SheetLock&) = delete;
  SheetLock& operator=(const SheetLock&) = delete;
  bool Taken() const { return m_taken; }
  bool HeldElsewhere() const { return m_held_elsewhere; }

 private:
  int m_fd = -1;
  bool m_taken = false;
  bool m_held_elsewhere = false;
};

// A file name for a path, the same for the same path: "<hex of its hash>.<suffix>". The
// recovery copy and the lock of a sheet are named by it.
std::string PathTag(const std::string& path);

// The first line with text in it, trimmed, at most `length` characters; for naming a sheet.
//   "\n　夜明け前の街で\n…" ⇒ "夜明け前の街で"
std::u16string FirstLine(std::u16string_view text, std::size_t length = 24);

}  // namespace tovanel::ui
