// FNV-1a (64 bits) over UTF-16 code units: the key of a surface and reading in the commonness
// file (which fixes the function: the file's keys were made with it) and the rhyme index's
// group of a sound. Short texts, where it is as fast as any.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovanel::dictionary {

inline constexpr std::uint64_t kFnvStart = 0xCBF29CE484222325ull;

// The hash of `units`, continuing from `hash` (kFnvStart for a text of its own).
inline std::uint64_t Fnv1a(std::u16string_view units, std::uint64_t hash = kFnvStart) {
  for (const char16_t unit : units) hash = (hash ^ unit) * 0x100000001B3ull;
  return hash;
}

}  // namespace tovanel::dictionary
