#include "rhyme/pairs.h"

#include "search/kana.h"

#include <queue>

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace tovanel::rhyme::detail {

namespace {

// One word of a two-word rhyme: the most common surface of one reading.
struct Word {
  std::u16string_view reading;
  std::u16string_view surface;
  std::int32_t cost = Line::kUnknownCost;
  std::uint32_t first_line = 0;
  std::uint32_t key = 0;
};

// Single words whose compared key (without N and Q where ignore_nq) is `key`, by cost.
std::vector<Word> WordsWithKey(const IndexData& index, std::string_view key,
                               const RhymeOptions& options) {
  const KeyTable& table = index.Compared(options);
  const std::optional<std::uint32_t> id = table.Find(key);
  if (!id) return {};
  std::vector<std::uint32_t> full_keys;
  if (options.ignore_nq) {
    full_keys.assign(table.members.begin() + table.first[*id],
                     table.members.begin() + table.first[*id + 1]);
  } else {
    full_keys.push_back(*id);
  }
  const KeyTable& full = *index.keys;
  std::vector<Word> words;
  std::unordered_map<std::u16string_view, std::size_t> word_of;
  for (const std::uint32_t k : full_keys) {
    if (!WithinMoraRange(static_cast<int>(full.keys[k].size()), options)) continue;
    for (std::uint32_t m = full.first[k]; m < full.first[k + 1]; ++m) {
      const std::uint32_t number = full.members[m];
      const Line& line = index.lines[number];
      if (!Admitted(line, options)) continue;
      const Word candidate{index.ReadingOf(line), index.SurfaceOf(line), line.cost, number, k};
      const auto [it, inserted] = word_of.try_emplace(candidate.reading, words.size());
      if (inserted) {
        words.push_back(candidate);
        continue;
      }
      Word& word = words[it->second];
      if (std::pair(candidate.cost, number) < std::pair(word.cost, word.first_line)) {
        word.surface = candidate.surface;
        word.cost = candidate.cost;
        word.key = k;
      }
      word.first_line = std::min(word.first_line, number);
    }
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::pair(a.cost, a.first_line) < std::pair(b.cost, b.first_line);
  });
  return words;
}

}  // namespace

RhymeAnswer RankPairs(const IndexData& index, const MatchTarget& match,
                      const RhymeOptions& options) {
  const std::string_view target = match.target;
  struct Split {
    std::vector<Word> first;
    std::vector<Word> second;
  };
  std::vector<Split> splits;
  RhymeAnswer answer;
  for (std::size_t at = kPairWordMorae; at + kPairWordMorae <= target.size(); ++at) {
    Split split{WordsWithKey(index, target.substr(0, at), options),
                WordsWithKey(index, target.substr(at), options)};
    if (split.first.empty() || split.second.empty()) continue;
    answer.total += split.first.size() * split.second.size();
    splits.push_back(std::move(split));
  }
  // The cheapest sums first, without forming every pair: from (i, j) the next candidates are
  // (i, j + 1) and, on the first column, (i + 1, 0); each pair is reached exactly once.
  const auto sum = [&](std::size_t s, std::size_t i, std::size_t j) {
    return static_cast<std::int64_t>(splits[s].first[i].cost) + splits[s].second[j].cost;
  };
  using Pending = std::tuple<std::int64_t, std::size_t, std::size_t, std::size_t>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  for (std::size_t s = 0; s < splits.size(); ++s) pending.emplace(sum(s, 0, 0), s, 0, 0);
  const std::size_t shown =
      options.limit == 0 ? answer.total : std::min(options.limit, answer.total);
  const KeyTable& full = *index.keys;
  while (answer.results.size() < shown && !pending.empty()) {
    const auto [cost, s, i, j] = pending.top();
    pending.pop();
    const Split& split = splits[s];
    if (j + 1 < split.second.size()) pending.emplace(sum(s, i, j + 1), s, i, j + 1);
    if (j == 0 && i + 1 < split.first.size()) pending.emplace(sum(s, i + 1, 0), s, i + 1, 0);
    const Word& a = split.first[i];
    const Word& b = split.second[j];
    RhymeResult result;
    result.reading = search::ToHiragana(a.reading) + u" " + search::ToHiragana(b.reading);
    result.key = full.keys[a.key] + full.keys[b.key];
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = static_cast<int>(target.size());
    result.surfaces = {std::u16string(a.surface), std::u16string(b.surface)};
    if (a.cost != Line::kUnknownCost && b.cost != Line::kUnknownCost)
      result.cost = static_cast<long>(cost);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

}  // namespace tovanel::rhyme::detail
