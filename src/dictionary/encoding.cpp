#include "dictionary/encoding.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/worker.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tovanel::dictionary {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
// Marks a lead byte in the single-byte table.
constexpr char16_t kLead = 0xFFFF;

bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) throw std::runtime_error(std::string("no converter for ") + name);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  return converter;
}

// Code page 932 as two tables, taken once from ICU's Microsoft mapping ("windows-31j"),
// so that decoding a whole dictionary is one table look-up per character.
struct Cp932Tables {
  std::array<char16_t, 256> single{};
  std::array<char16_t, 0x10000> pair{};  // indexed by lead << 8 | trail

  Cp932Tables() {
    Converter converter = OpenConverter("windows-31j");
    auto decode = [&](const char* bytes, int32_t length) -> char16_t {
      UChar out[4];
      UErrorCode status = U_ZERO_ERROR;
      ucnv_reset(converter.get());
      const int32_t n = ucnv_toUChars(converter.get(), out, 4, bytes, length, &status);
      // ICU marks unmapped bytes with U+001A; only a real 0x1A byte may give it.
      if (U_FAILURE(status) || n != 1 || (out[0] == 0x1A && !(length == 1 && bytes[0] == 0x1A))) {
        return kReplacement;
      }
      return out[0];
    };
    pair.fill(kReplacement);
    for (unsigned b = 0; b < 256; ++b) {
      if (IsLeadByte(b)) {
        single[b] = kLead;
        for (unsigned t = 0x40; t <= 0xFC; ++t) {
          if (!IsTrailByte(t)) continue;
          const char bytes[2] = {static_cast<char>(b), static_cast<char>(t)};
          pair[b << 8 | t] = decode(bytes, 2);
        }
      } else {
        const char byte = static_cast<char>(b);
        single[b] = decode(&byte, 1);
      }
    }
  }
};

const Cp932Tables& Tables() {
  static const Cp932Tables tables;
  return tables;
}

// A converter of this thread for `encoding`, reset and ready: opening one is slow, and the
// importer converts line by line.
UConverter* CachedConverter(const char* encoding) {
  thread_local std::map<std::string, Converter, std::less<>> converters;
  auto found = converters.find(std::string_view(encoding));
  if (found == converters.end()) {
    found = converters.emplace(encoding, OpenConverter(encoding)).first;
  }
  ucnv_reset(found->second.get());
  return found->second.get();
}

// Runs an ICU conversion from UTF-16 with the stop callback; nothing on an unmapped character.
std::optional<std::string> FromUnicode(std::u16string_view text, const char* encoding) {
  UConverter* const converter = CachedConverter(encoding);
  std::string out(static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(
                      static_cast<int32_t>(text.size()), ucnv_getMaxCharSize(converter))),
                  '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(text.data()),
                                    static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Decodes into `out`, which has room for one code unit per byte; gives the units written.
// Clears `joined` on a zero byte, a CR not followed by LF or an LF not preceded by CR, so the
// caller learns without another pass whether the text needs its line breaks rewritten.
std::size_t DecodeInto(std::string_view bytes, char16_t* out, bool& joined) {
  const Cp932Tables& tables = Tables();
  char16_t* const begin = out;
  const auto* const first = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = first;
  const auto* const end = p + bytes.size();
  while (p != end) {
    const char16_t c = tables.single[*p];
    if (c != kLead) {
      if (*p <= '\r' && (*p == '\0' || (*p == '\r' && (p + 1 == end || p[1] != '\n')) ||
                         (*p == '\n' && (p == first || p[-1] != '\r')))) {
        joined = false;
      }
      *out++ = c;
      ++p;
    } else if (p + 1 != end && IsTrailByte(p[1])) {
      *out++ = tables.pair[static_cast<unsigned>(p[0]) << 8 | p[1]];
      p += 2;
    } else {
      *out++ = kReplacement;
      ++p;
    }
  }
  return static_cast<std::size_t>(out - begin);
}

}  // namespace

std::u16string DecodeShiftJis(std::string_view bytes, bool* joined) {
  return DecodeShiftJis(bytes, joined, kTwoThreadDecodeFrom);
}

std::u16string DecodeShiftJis(std::string_view bytes, bool* joined, std::size_t two_threads_from) {
  Tables();  // built once, before any thread needs them
  bool first_joined = bytes.empty() || bytes.back() == '\n';
  bool second_joined = true;
  std::u16string text;
  ResizeLarge(text, bytes.size());
  // An LF is never part of a double-byte character, so the bytes after one decode alone:
  // the second half goes to another thread and is moved down behind the first.
  const std::size_t newline =
      bytes.size() >= two_threads_from ? bytes.find('\n', bytes.size() / 2) : bytes.npos;
  if (newline == bytes.npos) {
    text.resize(DecodeInto(bytes, text.data(), first_joined));
    if (joined != nullptr) *joined = first_joined;
    return text;
  }
  const std::size_t split = newline + 1;
  std::size_t first = 0;
  std::size_t second = 0;
  RunHalves([&] { first = DecodeInto(bytes.substr(0, split), text.data(), first_joined); },
            [&] { second = DecodeInto(bytes.substr(split), text.data() + split, second_joined); });
  if (joined != nullptr) *joined = first_joined && second_joined;
  std::char_traits<char16_t>::move(text.data() + first, text.data() + split, second);
  text.resize(first + second);
  return text;
}

std::optional<std::string> TryEncodeShiftJis(std::u16string_view text) {
  return FromUnicode(text, "windows-31j");
}

std::string EncodeShiftJis(std::u16string_view text) {
  if (auto whole = TryEncodeShiftJis(text)) return *std::move(whole);
  // Slow path, only for text that holds characters without a code: one at a time.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 1;
    if (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      length = 2;
    }
    if (auto one = TryEncodeShiftJis(text.substr(i, length))) {
      out += *one;
    } else {
      out += '?';
    }
    i += length - 1;
  }
  return out;
}

std::optional<std::string> TryEncode(std::u16string_view text, const char* encoding) {
  return FromUnicode(text, encoding);
}

std::optional<std::u16string> TryDecode(std::string_view bytes, const char* encoding) {
  UConverter* const converter = CachedConverter(encoding);
  std::u16string out(bytes.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                  static_cast<int32_t>(out.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

char* EncodeUtf8(std::u16string_view text, char* p) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Most of a dictionary's text is kana and kanji: three bytes, tried first.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // A unit of a pair that has no partner.
      *p++ = static_cast<char>(0xEF);
      *p++ = static_cast<char>(0xBF);
      *p++ = static_cast<char>(0xBD);
    }
  }
  return p;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  // Three bytes per unit at most (a pair of units gives four).
  const std::size_t at = out.size();
  out.resize(at + 3 * text.size());
  char* const end = EncodeUtf8(text, out.data() + at);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

}  // namespace tovanel::dictionary
