// The program's typed errors: each type names one situation, and its message is the
// text the user sees (the error box adds the final full stop where one is missing).
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace tovanel {

// Base of every error the program raises on purpose; messages are UTF-8.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error's message as the user sees it, in the error box or on stderr: a "." is added when
// the message is not empty and its last character comes after "." (code 0x2E); every
// non-ASCII character does, and in UTF-8 its last byte is 0x80 or above, so a byte test serves.
//   "File not found" ⇒ "File not found."   "開けません" ⇒ "開けません."   "ends." ⇒ "ends."
//   "a!" ⇒ "a!"   "a\n" ⇒ "a\n"   "" ⇒ ""
std::string ErrorBoxText(std::string message);

namespace dictionary {

// A file could not be opened for reading: "ファイル <path> は開けません".
class FileOpenError : public Error {
 public:
  explicit FileOpenError(const std::string& path);
};

// A file could not be created for writing: "ファイル <path> を作成できません", followed by
// the system's reason when it is known (": Permission denied").
class FileCreateError : public Error {
 public:
  explicit FileCreateError(const std::string& path);
  FileCreateError(const std::string& path, int error_number);
};

// Not every byte could be written: "ストリームへの書き込みエラー"; with the file and the
// system's reason, "ファイル <path> に書き込めません: No space left on device".
class WriteError : public Error {
 public:
  WriteError();
  WriteError(const std::string& path, int error_number);
};

// Not every byte could be read from an opened file: "ストリームの読み込みエラー".
class ReadError : public Error {
 public:
  ReadError();
};

// A folder could not be listed; the message follows the system's error number:
// "File not found", "File access denied" or "I/O error <n>".
class InOutError : public Error {
 public:
  explicit InOutError(int error_number);
  int ErrorNumber() const { return m_error_number; }

 private:
  int m_error_number;
};

// Memory ran out while a dictionary was loaded; the message names what did not fit.
class OutOfMemoryError : public Error {
 public:
  // "ファイル <path> は大きすぎてメモリに収まりません"
  static OutOfMemoryError File(const std::string& path);
  // "結合した辞書は大きすぎてメモリに収まりません"
  static OutOfMemoryError MergedDictionary();

 private:
  explicit OutOfMemoryError(const std::string& message) : Error(message) {}
};

// Runs `load`; memory running out on the way throws `too_large` in place of std::bad_alloc.
// The error is made before the load, so that throwing it needs no memory.
template <typename Load>
void WithinMemory(const OutOfMemoryError& too_large, Load&& load) {
  try {
    load();
  } catch (const std::bad_alloc&) {
    throw too_large;
  }
}

}  // namespace dictionary
}  // namespace tovanel
