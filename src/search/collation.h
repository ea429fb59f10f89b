// The syllabary order of the results: ICU's Japanese collation with letter case ignored.
#pragma once

#include <string>
#include <vector>

namespace tovanel::search {

// Sorts ascending by the Japanese collation, case ignored. Lines that collate equal keep
// their order, so the same input always gives the same output.
void SortLines(std::vector<std::u16string>& lines);

// The three-way comparison the sort uses: < 0, 0 or > 0.
int CompareLines(const std::u16string& left, const std::u16string& right);

}  // namespace tovanel::search
