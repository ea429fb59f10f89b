#include "rhyme/soundslikeranking.h"

#include "rhyme/ranking.h"
#include "rhyme/score.h"
#include "rhyme/soundslike.h"

#include "search/kana.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace tovanel::rhyme::detail {

namespace {

// Where a line stands: the cost less the commonness points (score.h: 0..50), so that of words
// less than half a mora apart the everyday one comes first; then the cost, the weight, the
// dictionary's cost, the mora count's distance from the query's and the line number.
using Standing = std::tuple<int, int, std::int64_t, std::int32_t, int, std::uint32_t>;

// The lines of one reading. It stands where its best line does: each line's standing is its
// own, so a line the ranking did not read (it stood too far back) changes no row it lists.
struct Group {
  Standing best{std::numeric_limits<int>::max(), 0, 0, 0, 0, 0};
  std::uint32_t key = 0;  // of its best line
  std::int32_t line_cost = Line::kUnknownCost;
  std::u16string_view reading;
  std::vector<LineView> lines;

  int Rank() const { return std::get<0>(best); }
  int Cost() const { return std::get<1>(best); }
};

// The most the commonness points take off a cost.
constexpr int kMostCommonness = 50;
// The keys of the first round (below) cost at most this: two morae.
constexpr int kFirstCap = 200;

}  // namespace

RhymeAnswer RankSoundsLike(const IndexData& index, const QueryAnalysis& query,
                           const RhymeOptions& options) {
  const SoundModel model = options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
  SoundsLikeScorer scorer(QuerySoundMorae(query, model));
  const int query_morae = static_cast<int>(scorer.Query().size());
  std::u16string query_text;
  std::u16string query_sound;
  for (const Token& token : query.tokens) {
    query_text += token.surface;
    query_sound += token.pronunciation;
  }

  // Every key that can hold an admitted line, in sorted order: a key's bound reuses the work
  // for the beginning it shares with the key before.
  const KeyTable& full = *index.keys;
  const bool plain_only = !options.proper && !options.forms;
  std::vector<std::uint32_t> left;
  left.reserve(full.keys.size());
  for (const std::uint32_t k : full.forward) {
    if (!WithinMoraRange(static_cast<int>(full.keys[k].size()), options)) continue;
    if (plain_only && full.plain[k] == 0) continue;
    left.push_back(k);
  }

  const std::size_t limit =
      options.limit == 0 ? std::numeric_limits<std::size_t>::max() : options.limit;
  std::unordered_map<std::u16string_view, std::size_t> group_of_reading;
  std::vector<Group> groups;
  std::vector<int> ranks;  // of the groups that can be shown, for the limit-th best
  // The limit-th best rank so far: a line costing more than this and the most commonness
  // can take off cannot make the list.
  int threshold = SoundsLikeScorer::kNoBound;
  std::vector<SoundMora> morae;
  const auto read_key = [&](std::uint32_t key) {
    ForEachMemberOf(index, key, options, [&](std::uint32_t member) {
      const LineView view = index.MemberAt(key, member);
      if (!Admitted(*view.line, options)) return;
      const std::u16string_view sound = SoundOf(view);
      if (!SoundMoraeInto(sound, morae, model)) return;
      // The query's own word, in every spelling of its sound, is no answer to it.
      if (view.Surface() == query_text || sound == query_sound) return;
      const int cost = scorer.Cost(morae, threshold + kMostCommonness);
      if (cost - kMostCommonness > threshold) return;
      const Line& line = *view.line;
      const Standing standing{cost - CommonnessPoints(WeightOf(line.weight)),
                              cost,
                              -static_cast<std::int64_t>(line.weight),
                              line.cost,
                              std::abs(static_cast<int>(full.keys[key].size()) - query_morae),
                              view.number};
      if (std::get<0>(standing) > threshold) return;
      const std::u16string_view reading = view.Reading();
      const auto [found, added] = group_of_reading.try_emplace(reading, groups.size());
      if (added) groups.push_back(Group{});
      Group& group = groups[found->second];
      group.reading = reading;
      if (standing < group.best) {
        group.best = standing;
        group.key = key;
      }
      group.line_cost = std::min(group.line_cost, line.cost);
      group.lines.push_back(view);
    });
  };

  // The keys by the least cost a word of them could have, in rounds: first those up to `cap`
  // (a bound gives up above it, soon where the lengths alone differ too much), then, while the
  // list may still take words beyond it, the rest up to twice as much, and so on. Most queries
  // fill their list in the first round and bound few keys in full.
  std::vector<std::pair<int, std::uint32_t>> keys;
  std::vector<std::uint32_t> later;
  bool done = false;
  for (int cap = kFirstCap; !done && !left.empty(); cap *= 2) {
    keys.clear();
    later.clear();
    for (const std::uint32_t k : left) {
      const int bound = scorer.KeyBound(full.keys[k], cap);
      if (bound > cap) {
        later.push_back(k);
      } else {
        keys.emplace_back(bound, k);
      }
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t at = 0; at < keys.size();) {
      const int bound = keys[at].first;
      if (bound - kMostCommonness > threshold) {
        done = true;
        break;
      }
      // All keys of one bound, then the limit-th best so far bounds the rest.
      for (; at < keys.size() && keys[at].first == bound; ++at) read_key(keys[at].second);
      ranks.clear();
      for (const Group& group : groups) ranks.push_back(group.Rank());
      if (ranks.size() >= limit) {
        std::nth_element(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(limit - 1),
                         ranks.end());
        threshold = ranks[limit - 1];
      }
    }
    // The keys left cost more than `cap`: none can make the list once the limit-th best
    // ranks at `cap` less the most commonness or better.
    if (threshold + kMostCommonness <= cap) done = true;
    std::swap(left, later);
    if (cap > SoundsLikeScorer::kNoBound / 4) cap = SoundsLikeScorer::kNoBound / 2;
  }
  const std::size_t shown = std::min(limit, groups.size());
  std::partial_sort(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(shown),
                    groups.end(), [](const Group& a, const Group& b) { return a.best < b.best; });

  RhymeAnswer answer;
  answer.total = groups.size();
  answer.results.reserve(shown);
  for (std::size_t g = 0; g < shown; ++g) {
    Group& group = groups[g];
    SortCommonestFirst(group.lines);
    RhymeResult result;
    result.reading = search::ToHiragana(group.reading);
    result.key = full.keys[group.key];
    result.mora_count = static_cast<int>(result.key.size());
    if (SoundMoraeInto(SoundOf(group.lines.front()), morae, model)) {
      result.matching = MatchingVowels(scorer.Query(), morae);
    }
    for (const LineView& line : group.lines) {
      const std::u16string_view surface = line.Surface();
      if (std::find(result.surfaces.begin(), result.surfaces.end(), surface) ==
          result.surfaces.end()) {
        result.surfaces.emplace_back(surface);
      }
    }
    result.cost = CostOf(group.line_cost);
    result.score = SoundsLikeScore(group.Cost(), query_morae);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

}  // namespace tovanel::rhyme::detail
