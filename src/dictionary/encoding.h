// Conversions at the program's text boundaries: Shift-JIS (Microsoft code page 932) bytes
// of the dictionary files, UTF-16 for the search engine, UTF-8 for the console and messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel::dictionary {

// Decodes code page 932 bytes. Every byte sequence decodes, and the text never shifts:
// a single byte that is no character, a lead byte without a valid second byte (that
// byte is then decoded on its own) and a well-formed pair with no character each give
// one U+FFFD.   "\x82\xA0" ⇒ u"あ"   "\x81\x60" ⇒ u"～"   "\x82," ⇒ u"\uFFFD,"
// When `joined` is given, it tells whether the bytes already have the joining rule's form
// (every line followed by CR LF, no zero byte): found in the same pass.
std::u16string DecodeShiftJis(std::string_view bytes, bool* joined = nullptr);

// From this many bytes on, DecodeShiftJis hands the text after the first LF past the middle
// to a second thread: below it the thread costs more than it saves.
inline constexpr std::size_t kTwoThreadDecodeFrom = std::size_t{1} << 20;

// DecodeShiftJis with another size from which two threads decode. The result never depends on
// it: tests and the fuzzer lower it to reach the two-thread path with small inputs, and raise
// it past the input's size for the one-thread reference.
std::u16string DecodeShiftJis(std::string_view bytes, bool* joined, std::size_t two_threads_from);

// Encodes to code page 932; a character without a code becomes "?".
std::string EncodeShiftJis(std::u16string_view text);

// Encodes to code page 932, or gives nothing when some character has no code.
std::optional<std::string> TryEncodeShiftJis(std::u16string_view text);

// Decodes bytes of another legacy encoding by its ICU name ("EUC-JP", "UTF-8", ...);
// nothing when a byte sequence is invalid or unmapped.
std::optional<std::u16string> TryDecode(std::string_view bytes, const char* encoding);

// Encodes to another encoding by its ICU name; nothing when some character has no code.
std::optional<std::string> TryEncode(std::u16string_view text, const char* encoding);

// UTF-8 and UTF-16; an ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Utf16ToUtf8 appended to `out`, without a converter call: the console prints half a million
// result lines through it.
void AppendUtf8(std::string& out, std::u16string_view text);
// The same bytes written at `out`, which has room for 3 bytes a unit of `text`; returns the
// end of what it wrote.
char* EncodeUtf8(std::u16string_view text, char* out);

}  // namespace tovanel::dictionary
