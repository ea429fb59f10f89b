#include "rhyme/ranking.h"

#include "search/collation.h"
#include "search/kana.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <unordered_map>

namespace tovanel::rhyme::detail {

namespace {

// One result in the making: the matching lines of one reading.
struct Group {
  std::u16string_view reading;  // katakana, as in the dictionary
  std::uint32_t key = 0;
  int matching = 0;
  std::int32_t cost = Line::kUnknownCost;
  std::uint32_t first_line = 0;
  std::vector<std::uint32_t> lines;
};

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Every key of the full table that matches, with its count of matching morae.
std::vector<std::pair<std::uint32_t, int>> MatchedKeys(const IndexData& index,
                                                       const MatchTarget& target,
                                                       const RhymeOptions& options) {
  const KeyTable& table = index.Compared(options);
  const std::string_view compared = target.compared;
  std::vector<std::pair<std::uint32_t, int>> matched;
  const auto add = [&](std::uint32_t id) {
    const std::string_view key = table.keys[id];
    const int matching =
        static_cast<int>(target.kind == MatchKind::Head   ? CommonPrefix(key, compared)
                         : target.kind == MatchKind::Tail ? CommonSuffix(key, compared)
                                                          : key.size());
    if (options.ignore_nq) {
      for (std::uint32_t m = table.first[id]; m < table.first[id + 1]; ++m) {
        matched.emplace_back(table.members[m], matching);
      }
    } else {
      matched.emplace_back(id, matching);
    }
  };
  switch (target.kind) {
    case MatchKind::Tail:
      table.ForEachWithPrefix(true, std::string(target.target.rbegin(), target.target.rend()), add);
      break;
    case MatchKind::Head:
      table.ForEachWithPrefix(false, target.target, add);
      break;
    case MatchKind::Exact:
      if (const std::optional<std::uint32_t> id = table.Find(target.target)) add(*id);
      break;
  }
  return matched;
}

}  // namespace

RhymeAnswer RankWords(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options) {
  // Group the admitted lines by reading.
  std::vector<Group> groups;
  std::unordered_map<std::u16string_view, std::uint32_t> group_of;
  const KeyTable& full = *index.keys;
  for (const auto& [key, matching] : MatchedKeys(index, target, options)) {
    if (!WithinMoraRange(static_cast<int>(full.keys[key].size()), options)) continue;
    for (std::uint32_t m = full.first[key]; m < full.first[key + 1]; ++m) {
      const std::uint32_t number = full.members[m];
      const Line& line = index.lines[number];
      if (!Admitted(line, options)) continue;
      const std::u16string_view reading = index.ReadingOf(line);
      const auto [it, inserted] =
          group_of.try_emplace(reading, static_cast<std::uint32_t>(groups.size()));
      if (inserted) groups.push_back({reading, key, matching, line.cost, number, {}});
      Group& group = groups[it->second];
      group.lines.push_back(number);
      if (matching > group.matching) {
        group.matching = matching;
        group.key = key;
      }
      group.cost = std::min(group.cost, line.cost);
      group.first_line = std::min(group.first_line, number);
    }
  }

  // Order: matching morae, cost, closeness of the mora count, then (below) collation, then
  // dictionary order.
  const int query_morae = query.MoraCount();
  const auto closeness = [&](const Group& g) {
    return std::abs(static_cast<int>(full.keys[g.key].size()) - query_morae);
  };
  const auto primary = [&](const Group& a, const Group& b) {
    return std::tuple(-a.matching, a.cost, closeness(a)) <
           std::tuple(-b.matching, b.cost, closeness(b));
  };
  std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    if (primary(a, b)) return true;
    if (primary(b, a)) return false;
    return a.first_line < b.first_line;
  });
  const std::size_t shown =
      options.limit == 0 ? groups.size() : std::min(options.limit, groups.size());
  // Runs that tie on the cheap criteria are put in the collation's order where they are shown.
  for (std::size_t run = 0; run < shown;) {
    std::size_t end = run + 1;
    while (end < groups.size() && !primary(groups[run], groups[end])) ++end;
    if (end - run > 1) {
      std::vector<std::pair<std::u16string, Group>> tied;
      tied.reserve(end - run);
      for (std::size_t i = run; i < end; ++i)
        tied.emplace_back(search::ToHiragana(groups[i].reading), std::move(groups[i]));
      std::stable_sort(tied.begin(), tied.end(), [](const auto& a, const auto& b) {
        return search::CompareLines(a.first, b.first) < 0;
      });
      for (std::size_t i = run; i < end; ++i) groups[i] = std::move(tied[i - run].second);
    }
    run = end;
  }

  RhymeAnswer answer;
  answer.total = groups.size();
  answer.results.reserve(shown);
  for (std::size_t g = 0; g < shown; ++g) {
    Group& group = groups[g];
    std::stable_sort(group.lines.begin(), group.lines.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair(index.lines[a].cost, a) < std::pair(index.lines[b].cost, b);
    });
    RhymeResult result;
    result.reading = search::ToHiragana(group.reading);
    result.key = full.keys[group.key];
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = group.matching;
    for (const std::uint32_t number : group.lines) {
      const std::u16string_view surface = index.SurfaceOf(index.lines[number]);
      if (std::find(result.surfaces.begin(), result.surfaces.end(), surface) ==
          result.surfaces.end()) {
        result.surfaces.emplace_back(surface);
      }
    }
    result.cost = CostOf(group.cost);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

}  // namespace tovanel::rhyme::detail
