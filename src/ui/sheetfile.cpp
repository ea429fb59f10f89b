#include "ui/sheetfile.h"

#include "dictionary/encoding.h"

#include <unicode/ucsdet.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tovanel::ui {

namespace {

// ICU's converter names for each encoding; code page 932 is the Shift-JIS Japanese text
// editors write (～ and ① included).
const char* IcuName(SheetEncoding encoding) {
  switch (encoding) {
    case SheetEncoding::kShiftJis:
      return "windows-31j";
    case SheetEncoding::kEucJp:
      return "EUC-JP";
    case SheetEncoding::kUtf8:
      break;
  }
  return "UTF-8";
}

// A byte no text file holds: NUL, or a C0 control other than tab, line breaks, form feed
// and escape (ISO-2022 uses it).
bool IsBinaryByte(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B;
}

bool IsBinaryText(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c < 0x20 ? IsBinaryByte(static_cast<unsigned char>(c)) : c == 0x7F) return true;
  }
  return false;
}

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// The encodings ICU finds likely for `bytes`, most likely first, among those a sheet reads.
std::vector<SheetEncoding> Detected(std::string_view bytes) {
  std::vector<SheetEncoding> found;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return found;
  ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return found;
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view name = ucsdet_getName(matches[i], &status);
    if (U_FAILURE(status)) break;
    if (name == "Shift_JIS") found.push_back(SheetEncoding::kShiftJis);
    if (name == "EUC-JP") found.push_back(SheetEncoding::kEucJp);
  }
  return found;
}

SheetText Split(std::u16string decoded, SheetFormat format) {
  SheetText sheet;
  sheet.format = format;
  // The line breaks the file uses: its first one tells (CR LF or LF; a lone CR reads as LF).
  const std::size_t first_break = decoded.find_first_of(u"\r\n");
  sheet.format.crlf = first_break != std::u16string::npos && decoded[first_break] == u'\r' &&
                      first_break + 1 < decoded.size() && decoded[first_break + 1] == u'\n';
  sheet.text.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded[i];
    if (c == u'\r') {
      if (i + 1 < decoded.size() && decoded[i + 1] == u'\n') ++i;
      sheet.text += u'\n';
    } else {
      sheet.text += c;
    }
  }
  sheet.format.final_newline = !sheet.text.empty() && sheet.text.back() == u'\n';
  if (sheet.format.final_newline) sheet.text.pop_back();
  // An empty file is a new sheet: it ends its lines as a new one does.
  if (decoded.empty()) sheet.format.final_newline = true;
  return sheet;
}

}  // namespace

const char* EncodingName(SheetEncoding encoding) {
  switch (encoding) {
    case SheetEncoding::kShiftJis:
      return "Shift_JIS";
    case SheetEncoding::kEucJp:
      return "EUC-JP";
    case SheetEncoding::kUtf8:
      break;
  }
  return "UTF-8";
}

SheetText DecodeSheet(std::string_view bytes) {
  SheetFormat format;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    format.byte_order_mark = true;
  }
  for (const char c : bytes) {
    if (c == '\0')
      throw SheetFileError("バイナリファイルのようです (文字でないバイトがあります): 開きません");
  }
  std::optional<std::u16string> decoded = dictionary::TryDecode(bytes, "UTF-8");
  if (!decoded && !format.byte_order_mark) {
    // ICU's guess where the text is long enough for one; else the one of the two Japanese
    // encodings that decodes with fewer half-width katakana (EUC-JP's bytes read as
    // Shift-JIS are mostly those).
    const std::vector<SheetEncoding> detected = Detected(bytes);
    std::size_t fewest = SIZE_MAX;
    for (const SheetEncoding encoding : {SheetEncoding::kShiftJis, SheetEncoding::kEucJp}) {
      std::optional<std::u16string> text = dictionary::TryDecode(bytes, IcuName(encoding));
      if (!text) continue;
      if (!detected.empty() && detected.front() == encoding) {
        decoded = std::move(text);
        format.encoding = encoding;
        break;
      }
      const auto half_width = static_cast<std::size_t>(std::count_if(
          text->begin(), text->end(), [](char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; }));
      if (half_width < fewest) {
        fewest = half_width;
        decoded = std::move(text);
        format.encoding = encoding;
      }
    }
  }
  if (!decoded) {
    throw SheetFileError(
        "文字コードが分かりません (UTF-8, Shift_JIS, EUC-JP のどれでもありません): 開きません");
  }
  if (IsBinaryText(*decoded))
    throw SheetFileError("バイナリファイルのようです (制御文字があります): 開きません");
  return Split(*std::move(decoded), format);
}

std::optional<std::string> EncodeSheet(std::u16string_view text, const SheetFormat& format) {
  std::u16string lines;
  lines.reserve(text.size() + text.size() / 16 + 2);
  for (const char16_t c : text) {
    if (c == u'\n' && format.crlf) lines += u'\r';
    lines += c;
  }
  if (format.final_newline && !text.empty()) lines += format.crlf ? u"\r\n" : u"\n";
  if (format.encoding == SheetEncoding::kUtf8) {
    std::string bytes = format.byte_order_mark ? "\xEF\xBB\xBF" : "";
    return bytes + dictionary::Utf16ToUtf8(lines);
  }
  return dictionary::TryEncode(lines, IcuName(format.encoding));
}

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  return stamp;
}

std::string PathTag(const std::string& path) {
  char tag[20];
  std::snprintf(tag, sizeof tag, "%016zx", std::hash<std::string>{}(path));
  return tag;
}

SheetLock::SheetLock(const std::string& lock_folder, const std::string& sheet_path) {
  std::error_code ignored;
  std::filesystem::create_directories(lock_folder, ignored);
  const std::string path = lock_folder + "/" + PathTag(sheet_path) + ".lock";
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) return;
  // Each open file description holds its own flock, so a second sheet of this same process
  // is refused as one of another process is.
  if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
    m_taken = true;
    return;
  }
  m_held_elsewhere = errno == EWOULDBLOCK;
  ::close(m_fd);
  m_fd = -1;
}

SheetLock::~SheetLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::u16string FirstLine(std::u16string_view text, std::size_t length) {
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
  while (!text.empty()) {
    std::size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = text.substr(0, end);
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    if (!line.empty()) {
      std::u16string first(line.substr(0, length));
      if (line.size() > length) first += u'…';
      return first;
    }
    if (end == std::u16string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace tovanel::ui
