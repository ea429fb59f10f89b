// Turns fuzzer bytes into the program's text: UTF-16 made mostly of the characters that
// matter to patterns and dictionary lines, now and then any code unit at all.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanel::fuzz {

// One unit from `alphabet` for most bytes, any code unit (a lone surrogate too) for a few.
inline char16_t Unit(FuzzedDataProvider& data, std::u16string_view alphabet) {
  const uint8_t pick = data.ConsumeIntegral<uint8_t>();
  if (pick < 224) return alphabet[pick % alphabet.size()];
  return data.ConsumeIntegral<char16_t>();
}

// Up to `most` units.
inline std::u16string Text(FuzzedDataProvider& data, std::u16string_view alphabet,
                           std::size_t most) {
  const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, most);
  std::u16string text;
  for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
    text += Unit(data, alphabet);
  }
  return text;
}

}  // namespace tovanel::fuzz
