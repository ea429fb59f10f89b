#include "cli/consolesearchview.h"

#include "search/partsofspeech.h"

#include <iterator>

namespace tovanel::cli {

ConsoleSearchView::ConsoleSearchView(const CommandLine& options, std::u16string body)
    : m_body(std::move(body)),
      m_prefix(options.prefix),
      m_suffix(options.suffix),
      m_filter_index(options.pos),
      m_sort(options.sort) {}

std::u16string ConsoleSearchView::FilterItemText(int index) const {
  if (index < 0 || index >= static_cast<int>(std::size(search::kPartsOfSpeech))) return {};
  return std::u16string(search::kPartsOfSpeech[index]);
}

}  // namespace tovanel::cli
