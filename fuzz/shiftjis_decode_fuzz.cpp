// Fuzzes the Shift-JIS decode. Every byte sequence decodes without a fault and without
// shifting the text (each CR, LF and zero byte stays one unit of its own), the joined flag
// says what the bytes say, and the two-thread decode (the half after the first LF past the
// middle on a second thread) gives exactly what one thread gives.
#include "dictionary/encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

using tovanel::dictionary::DecodeShiftJis;

// The joining rule's form, straight from the bytes: every line followed by CR LF, no zero byte.
bool IsJoined(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() != '\n') return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\0') return false;
    if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "shiftjis_decode_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool one_joined = false;
  const std::u16string one =
      DecodeShiftJis(bytes, &one_joined, std::numeric_limits<std::size_t>::max());
  // From size 0 on: two threads whenever an LF lies past the middle.
  bool two_joined = !one_joined;
  const std::u16string two = DecodeShiftJis(bytes, &two_joined, 0);

  Check(one == two, "the two-thread decode differs from the one-thread decode");
  Check(one_joined == two_joined, "the two-thread decode's joined flag differs");
  Check(one_joined == IsJoined(bytes), "the joined flag is wrong");
  Check(one.size() <= bytes.size(), "more units than bytes");
  for (const char c : {'\r', '\n', '\0'}) {
    Check(std::count(bytes.begin(), bytes.end(), c) ==
              std::count(one.begin(), one.end(), static_cast<char16_t>(c)),
          "a CR, LF or zero byte was taken into a character");
  }
  return 0;
}
