/*
 * Builds the message each typed error carries, so a catcher needs only what(). File errors put the
 * path into Japanese text, some adding the system's reason, while folder errors map the errno to a
 * few fixed English phrases.
 */
#include "dictionary/errors.h"

#include <cerrno>
#include <system_error>

namespace tovanel {

std::string ErrorBoxText(std::string message) {
  // The cast matters where char is signed: the last byte of "ん", 0x93, would otherwise be negative
  // and fail the test.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) message += '.';
  return message;
}

namespace dictionary {

namespace {

std::string InOutMessage(int error_number) {
  // Several errno values share one phrase; InOutError keeps the number itself, so ErrorNumber()
  // still tells ENOENT from ENOTDIR.
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(error_number);
  }
}

// The system's words for an error number, e.g. "No space left on device".
std::string Reason(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace

FileOpenError::FileOpenError(const std::string& path)
    : Error("ファイル " + path + " は開けません") {}

FileCreateError::FileCreateError(const std::string& path)
    : Error("ファイル " + path + " を作成できません") {}

// Pass errno as saved right after the failing call, since later cleanup calls may overwrite it.
FileCreateError::FileCreateError(const std::string& path, int error_number)
    : Error("ファイル " + path + " を作成できません: " + Reason(error_number)) {}

WriteError::WriteError() : Error("ストリームへの書き込みエラー") {}

WriteError::WriteError(const std::string& path, int error_number)
    : Error("ファイル " + path + " に書き込めません: " + Reason(error_number)) {}

ReadError::ReadError() : Error("ストリームの読み込みエラー") {}

OutOfMemoryError OutOfMemoryError::File(const std::string& path) {
  return OutOfMemoryError("ファイル " + path + " は大きすぎてメモリに収まりません");
}

OutOfMemoryError OutOfMemoryError::MergedDictionary() {
  return OutOfMemoryError("結合した辞書は大きすぎてメモリに収まりません");
}

InOutError::InOutError(int error_number)
    : Error(InOutMessage(error_number)), m_error_number(error_number) {}

}  // namespace dictionary
}  // namespace tovanel
