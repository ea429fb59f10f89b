#include "search/sortranks.h"

#include "search/collation.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace tovanel::search {

namespace {

// The start of every line: 0, and each place behind a line break that is not the text's end.
std::vector<std::uint32_t> LineStarts(std::u16string_view text) {
  if (text.size() >= UINT32_MAX) throw std::length_error("辞書が大きすぎて順位を付けられません");
  std::vector<std::uint32_t> starts;
  starts.reserve(text.size() / 32 + 1);
  starts.push_back(0);
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (c > u'\r') [[likely]]
      continue;
    const bool breaks = c == u'\n' || (c == u'\r' && (i + 1 == size || text[i + 1] != u'\n'));
    if (breaks && i + 1 < size) starts.push_back(static_cast<std::uint32_t>(i + 1));
  }
  return starts;
}

// Where line `line` ends, before its line break.
std::size_t LineEnd(std::u16string_view text, std::span<const std::uint32_t> starts,
                    std::size_t line) {
  const std::size_t start = starts[line];
  std::size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
  if (end > start && text[end - 1] == u'\n') --end;
  if (end > start && text[end - 1] == u'\r') --end;
  return end;
}

// Where the last field of the line [start, end) begins: behind its second-to-last comma, the
// last one being the line's final character; nothing for a line of another shape.
std::optional<std::size_t> LastFieldStart(std::u16string_view text, std::size_t start,
                                          std::size_t end) {
  if (end - start < 2 || text[end - 1] != u',') return std::nullopt;
  const std::size_t comma = text.substr(start, end - 1 - start).rfind(u',');
  if (comma == std::u16string_view::npos) return std::nullopt;
  return start + comma + 1;
}

// The line of each match spans[kept[i]], when every one is a whole line whose first group is
// its last field; nothing otherwise.
std::optional<std::vector<std::uint32_t>> WholeLinesOf(std::u16string_view text,
                                                       std::span<const std::uint32_t> starts,
                                                       const MatchSpans& spans,
                                                       std::span<const std::size_t> kept) {
  std::vector<std::uint32_t> lines;
  lines.reserve(kept.size());
  std::size_t line = 0;  // matches come in text order, so the line only moves on
  for (const std::size_t index : kept) {
    const MatchSpan& span = spans[index];
    while (line + 1 < starts.size() && starts[line + 1] <= span.start) ++line;
    if (span.group_start == MatchSpan::kUnset || span.start != starts[line] ||
        span.end != LineEnd(text, starts, line) || span.group_end + 1 != span.end ||
        LastFieldStart(text, span.start, span.end) != span.group_start) {
      return std::nullopt;
    }
    lines.push_back(static_cast<std::uint32_t>(line));
  }
  return lines;
}

// Ranks from the collation order of result lines, result line i being that of line
// line_of[i]; lines without one get kNoRank.
std::vector<std::uint32_t> RanksFromOrder(std::size_t line_count,
                                          const std::vector<std::uint32_t>& line_of,
                                          const std::vector<std::size_t>& order) {
  std::vector<std::uint32_t> ranks(line_count, SortRanks::kNoRank);
  for (std::size_t place = 0; place < order.size(); ++place)
    ranks[line_of[order[place]]] = static_cast<std::uint32_t>(place);
  return ranks;
}

}  // namespace

namespace {

struct OwnedRanks {
  std::vector<std::uint32_t> line_starts;
  std::vector<std::uint32_t> ranks;
};

std::shared_ptr<const OwnedRanks> Own(std::vector<std::uint32_t> line_starts,
                                      std::vector<std::uint32_t> ranks) {
  return std::make_shared<const OwnedRanks>(OwnedRanks{std::move(line_starts), std::move(ranks)});
}

}  // namespace

SortRanks::SortRanks(std::vector<std::uint32_t> line_starts, std::vector<std::uint32_t> ranks) {
  std::shared_ptr<const OwnedRanks> owned = Own(std::move(line_starts), std::move(ranks));
  m_line_starts = owned->line_starts;
  m_ranks = owned->ranks;
  m_owner = std::move(owned);
  CheckCounts();
}

SortRanks::SortRanks(std::shared_ptr<const void> owner, std::span<const std::uint32_t> line_starts,
                     std::span<const std::uint32_t> ranks)
    : m_owner(std::move(owner)), m_line_starts(line_starts), m_ranks(ranks) {
  CheckCounts();
}

void SortRanks::CheckCounts() const {
  if (m_ranks.size() != m_line_starts.size()) {
    throw std::invalid_argument("順位の数 " + std::to_string(m_ranks.size()) + " が辞書の行数 " +
                                std::to_string(m_line_starts.size()) + " と合いません");
  }
}

SortRanks SortRanks::Compute(std::u16string_view text) {
  std::vector<std::uint32_t> starts = LineStarts(text);
  ResultLines lines;
  std::vector<std::uint32_t> line_of;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t start = starts[line];
    const std::size_t end = LineEnd(text, starts, line);
    const std::optional<std::size_t> field = LastFieldStart(text, start, end);
    if (!field) continue;
    lines.AddWithReading(text.substr(*field, end - 1 - *field), text.substr(start, end - start));
    line_of.push_back(static_cast<std::uint32_t>(line));
  }
  std::vector<std::uint32_t> ranks = RanksFromOrder(starts.size(), line_of, CollationOrder(lines));
  return SortRanks(std::move(starts), std::move(ranks));
}

SortRanks SortRanks::FromValues(std::u16string_view text, std::vector<std::uint32_t> values) {
  return SortRanks(LineStarts(text), std::move(values));
}

std::optional<SortRanks> SortRanks::FromImage(std::shared_ptr<const void> owner,
                                              std::span<const std::uint32_t> line_starts,
                                              std::span<const std::uint32_t> ranks) {
  // With CR LF after every line the image's line starts are this file's; a text with lone
  // CRs would have more lines here, and so ranks of another count.
  if (line_starts.size() != ranks.size()) return std::nullopt;
  return SortRanks(std::move(owner), line_starts, ranks);
}

std::optional<std::vector<std::uint32_t>> SortRanks::RanksOf(
    std::u16string_view text, const MatchSpans& spans, std::span<const std::size_t> kept) const {
  std::optional<std::vector<std::uint32_t>> ranks = WholeLinesOf(text, m_line_starts, spans, kept);
  if (!ranks) return std::nullopt;
  for (std::uint32_t& line : *ranks) {
    line = m_ranks[line];
    if (line == kNoRank) return std::nullopt;
  }
  return ranks;
}

void SortByRank(ResultLines& lines, const std::vector<std::uint32_t>& ranks) {
  const std::size_t count = ranks.size();
  if (count != lines.Count()) throw std::logic_error("SortByRank: one rank per line");
  if (count < 2) return;
  std::vector<std::size_t> order;
  order.reserve(count);
  const std::uint32_t top = *std::max_element(ranks.begin(), ranks.end());
  if (top / 16 < count) {
    // Many lines: one slot per rank, filled and read in rank order (a counting sort).
    constexpr std::uint32_t kEmpty = UINT32_MAX;
    std::vector<std::uint32_t> slots(std::size_t{top} + 1, kEmpty);
    for (std::size_t i = 0; i < count; ++i) slots[ranks[i]] = static_cast<std::uint32_t>(i);
    for (const std::uint32_t line : slots)
      if (line != kEmpty) order.push_back(line);
  } else {
    std::vector<std::uint64_t> keyed(count);
    for (std::size_t i = 0; i < count; ++i) keyed[i] = (std::uint64_t{ranks[i]} << 32) | i;
    std::sort(keyed.begin(), keyed.end());
    for (const std::uint64_t key : keyed) order.push_back(static_cast<std::uint32_t>(key));
  }
  if (order.size() != count) throw std::logic_error("SortByRank: ranks must be distinct");
  lines.Reorder(order);
}

namespace {

struct Kept {
  std::mutex mutex;
  dictionary::SharedText text;  // held, so that no other text can take its place in memory
  std::shared_ptr<const SortRanks> ranks;
};

Kept& TheKept() {
  static Kept kept;
  return kept;
}

}  // namespace

std::shared_ptr<const SortRanks> KeptRanks(const dictionary::SharedText& text) {
  Kept& kept = TheKept();
  const std::lock_guard lock(kept.mutex);
  if (kept.ranks == nullptr || !(kept.text == text)) return nullptr;
  return kept.ranks;
}

void KeepRanks(const dictionary::SharedText& text, std::shared_ptr<const SortRanks> ranks) {
  Kept& kept = TheKept();
  const std::lock_guard lock(kept.mutex);
  kept.text = text;
  kept.ranks = std::move(ranks);
}

bool SortByDictionaryRanks(ResultLines& lines, const dictionary::SharedText& text,
                           const MatchSpans& spans, std::span<const std::size_t> kept) {
  if (const std::shared_ptr<const SortRanks> ranks = KeptRanks(text)) {
    const std::optional<std::vector<std::uint32_t>> line_ranks = ranks->RanksOf(*text, spans, kept);
    if (!line_ranks) return false;
    SortByRank(lines, *line_ranks);
    return true;
  }
  // "A large share": a line for every this many code units of the text, about a third of the
  // lines for lines of the usual length.
  constexpr std::size_t kUnitsPerLine = 128;
  if (kept.size() * kUnitsPerLine < text->size() || text->size() >= UINT32_MAX) return false;
  std::vector<std::uint32_t> starts = LineStarts(*text);
  const std::optional<std::vector<std::uint32_t>> line_of =
      WholeLinesOf(*text, starts, spans, kept);
  // When the lines are those of every line of the ranked shape, their own sort gives the
  // ranks: the every-line search pays nothing for them.
  bool every_line = line_of.has_value();
  for (std::size_t line = 0, next = 0; every_line && line < starts.size(); ++line) {
    if (next < line_of->size() && (*line_of)[next] == line) {
      ++next;
      continue;
    }
    const std::size_t end = LineEnd(*text, starts, line);
    every_line = !LastFieldStart(*text, starts[line], end).has_value();
  }
  if (!every_line) {
    KeepRanks(text, std::make_shared<const SortRanks>(SortRanks::Compute(*text)));
    return SortByDictionaryRanks(lines, text, spans, kept);
  }
  const std::vector<std::size_t> order = CollationOrder(lines);
  std::vector<std::uint32_t> ranks = RanksFromOrder(starts.size(), *line_of, order);
  KeepRanks(text,
            std::shared_ptr<const SortRanks>(new SortRanks(std::move(starts), std::move(ranks))));
  lines.Reorder(order);
  return true;
}

bool KeepImageRanks(const dictionary::SharedText& text, const dictionary::DictionaryImage& image) {
  // Both checked: starts inside the text, ranks distinct (SortByRank relies on both).
  const auto line_starts = image.LineStarts();
  const auto ranks = image.Ranks();
  if (!line_starts || !ranks) return false;
  std::optional<SortRanks> kept = SortRanks::FromImage(image.Owner(), *line_starts, *ranks);
  if (!kept) return false;
  KeepRanks(text, std::make_shared<const SortRanks>(std::move(*kept)));
  return true;
}

}  // namespace tovanel::search
