// Finding code units in UTF-16 text eight at a time, beside dictionary::FindUnit (the first
// of one unit, forward). The standard library's find for char16_t compares one unit a step;
// a search for a literal reads the whole dictionary so.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovanel::search {

// The last place in [low, high) that holds `unit`, or (with `other`) either unit; npos where
// none does. As a loop from high - 1 down to low.
std::size_t FindLastUnit(std::u16string_view text, char16_t unit, std::size_t low,
                         std::size_t high);
std::size_t FindLastUnit(std::u16string_view text, char16_t unit, char16_t other, std::size_t low,
                         std::size_t high);

// As text.find(literal, from). Candidates are the places where the literal's first and last
// units both stand, which in kana text is seldom where the literal is not.
std::size_t FindUnits(std::u16string_view text, std::u16string_view literal, std::size_t from = 0);

}  // namespace tovanel::search
