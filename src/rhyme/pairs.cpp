#include "rhyme/pairs.h"

#include "rhyme/score.h"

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
  std::int32_t weight = Line::kUnknownWeight;  // the highest of the reading's lines
  int points = 0;                              // its commonness points (score.h)
};

// Each word is in at most this many of the pairs listed first, so that one common word does
// not fill the list.
constexpr int kUsesOfAWord = 2;

// Single content words whose compared key (without N and Q where ignore_nq) is `key`, most
// common first (then by cost).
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
      if (!Admitted(line, options) || (line.flags & Line::kContent) == 0) continue;
      const Word candidate{
          index.ReadingOf(line), index.SurfaceOf(line), line.cost, number, k, line.weight};
      const auto [it, inserted] = word_of.try_emplace(candidate.reading, words.size());
      if (inserted) {
        words.push_back(candidate);
        continue;
      }
      Word& word = words[it->second];
      // The usual surface: the most common line's, then the cheapest, then the first.
      if (std::tuple(-static_cast<std::int64_t>(candidate.weight), candidate.cost, number) <
          std::tuple(-static_cast<std::int64_t>(word.weight), word.cost, word.first_line)) {
        word.surface = candidate.surface;
        word.weight = candidate.weight;
        word.key = k;
      }
      word.cost = std::min(word.cost, candidate.cost);
      word.first_line = std::min(word.first_line, number);
    }
  }
  for (Word& word : words) word.points = CommonnessPoints(WeightOf(word.weight));
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::tuple(-a.points, a.cost, a.first_line) <
           std::tuple(-b.points, b.cost, b.first_line);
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
  // Best first: the pair's commonness is its less common word's (a pair is as usable as its
  // weaker word), then the lower summed cost. Both fall along each list, so from (i, j) the
  // next candidates are (i, j + 1) and, on the first column, (i + 1, 0); each pair is
  // reached exactly once without forming every pair.
  const auto order = [&](std::size_t s, std::size_t i, std::size_t j) {
    const Word& a = splits[s].first[i];
    const Word& b = splits[s].second[j];
    return std::pair(-std::min(a.points, b.points), static_cast<std::int64_t>(a.cost) + b.cost);
  };
  using Pending = std::tuple<std::pair<int, std::int64_t>, std::size_t, std::size_t, std::size_t>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  for (std::size_t s = 0; s < splits.size(); ++s) pending.emplace(order(s, 0, 0), s, 0, 0);
  const std::size_t shown =
      options.limit == 0 ? answer.total : std::min(options.limit, answer.total);
  const KeyTable& full = *index.keys;
  const auto make = [&](const Word& a, const Word& b, std::int64_t cost) {
    RhymeResult result;
    result.reading = search::ToHiragana(a.reading) + u" " + search::ToHiragana(b.reading);
    result.key = std::string(full.keys[a.key]).append(full.keys[b.key]);
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = static_cast<int>(target.size());
    result.surfaces = {std::u16string(a.surface), std::u16string(b.surface)};
    if (a.cost != Line::kUnknownCost && b.cost != Line::kUnknownCost)
      result.cost = static_cast<long>(cost);
    result.score = RhymeScore({result.matching, 0}, std::nullopt) + std::min(a.points, b.points);
    return result;
  };
  // Pairs with a word already used kUsesOfAWord times wait until the list has no other; the
  // search for others gives up after a budget of looks.
  std::unordered_map<std::u16string_view, int> uses;
  std::vector<RhymeResult> waiting;
  std::size_t looks = 0;
  const std::size_t budget = shown * 50 + 10000;
  while (answer.results.size() < shown && !pending.empty()) {
    const auto [rank, s, i, j] = pending.top();
    pending.pop();
    const Split& split = splits[s];
    if (j + 1 < split.second.size()) pending.emplace(order(s, i, j + 1), s, i, j + 1);
    if (j == 0 && i + 1 < split.first.size()) pending.emplace(order(s, i + 1, 0), s, i + 1, 0);
    const Word& a = split.first[i];
    const Word& b = split.second[j];
    RhymeResult result = make(a, b, rank.second);
    if (++looks < budget && (uses[a.reading] >= kUsesOfAWord || uses[b.reading] >= kUsesOfAWord)) {
      if (waiting.size() < shown) waiting.push_back(std::move(result));
      continue;
    }
    ++uses[a.reading];
    ++uses[b.reading];
    answer.results.push_back(std::move(result));
  }
  for (std::size_t w = 0; w < waiting.size() && answer.results.size() < shown; ++w)
    answer.results.push_back(std::move(waiting[w]));
  return answer;
}

}  // namespace tovanel::rhyme::detail
