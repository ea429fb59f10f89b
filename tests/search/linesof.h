// The lines a result holds, as strings, to compare in a test.
#pragma once

#include "search/resultlines.h"

#include <string>
#include <vector>

namespace tovanel::search {

inline std::vector<std::u16string> LinesOf(const ResultLines& lines) {
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i));
  return out;
}

}  // namespace tovanel::search
