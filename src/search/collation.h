// The syllabary order of the results: ICU's Japanese collation with letter case ignored.
#pragma once

#include "search/resultlines.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tovanel::search {

// Sorts ascending by the Japanese collation, case ignored. Lines that collate equal keep
// their order, so the same input always gives the same output.
void SortLines(ResultLines& lines);

// The order SortLines puts the lines in: order[i] is the line that goes to place i.
std::vector<std::size_t> CollationOrder(const ResultLines& lines);

// The three-way comparison the sort uses: < 0, 0 or > 0.
int CompareLines(std::u16string_view left, std::u16string_view right);

}  // namespace tovanel::search
