#include "rhyme/pairs.h"

#include "rhyme/ownwords.h"
#include "rhyme/phrases.h"
#include "rhyme/ranking.h"
#include "rhyme/score.h"

#include "search/kana.h"

#include <queue>

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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
  std::uint32_t usual_member = 0;              // the line of the usual surface, as a member
  std::u16string_view sound;                   // of the usual surface's line: as spoken
  std::string consonants;                      // of the usual surface's line (score.h)
  bool predicate = false;                      // a line of it is a verb or an adjective
};

// A particle that may stand between the two words, one mora long.
struct Particle {
  std::u16string_view text;
  std::u16string_view sound;  // as spoken, in katakana
  char letter;                // its key letter
  char consonant;             // its consonant (score.h)
};
// は as a particle sounds ワ.
constexpr Particle kParticles[] = {{u"の", u"ノ", 'o', 'n'}, {u"に", u"ニ", 'i', 'n'},
                                   {u"が", u"ガ", 'a', 'g'}, {u"と", u"ト", 'o', 't'},
                                   {u"を", u"ヲ", 'o', '-'}, {u"は", u"ワ", 'a', 'w'}};

// The sound key of a pair: the two words' keys with the particle's letter between them.
std::string JoinedKey(const KeyTable& full, const Word& a, const Particle* particle,
                      const Word& b) {
  std::string key(full.keys[a.key]);
  if (particle != nullptr) key += particle->letter;
  key += full.keys[b.key];
  return key;
}

// Whether two words (and the particle between, or none) could make a phrase: noun の noun,
// noun と noun, a noun and a particle before a verb or an adjective, a word before a verb or an
// adjective or an adjective before a noun (青い 空, 夢 見る; not 町 が 党, 様 様).
bool Grammatical(const Particle* particle, const Word& a, const Word& b) {
  if (particle == nullptr) return a.predicate != b.predicate;
  if (particle->text == u"の") return !a.predicate && !b.predicate;
  return !a.predicate && (b.predicate || particle->text == u"と");
}

// The pairs formed in order of commonness and scored, at least this many (or all): a pair
// whose consonants agree better may come from further down the commonness order.
constexpr std::size_t kLeastLooked = 2000;

// Each word is in at most this many of the pairs listed first, so that one common word does
// not fill the list.
constexpr int kUsesOfAWord = 2;

// Single content words whose compared key (without N and Q where ignore_nq) is `key`, most
// common first (then by cost).
std::vector<Word> WordsWithKey(const IndexData& index, std::string_view key,
                               const RhymeOptions& options, bool consonants) {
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
    ForEachMemberOf(index, k, options, [&](std::uint32_t member) {
      const LineView view = index.MemberAt(k, member);
      const Line& line = *view.line;
      const std::uint32_t number = view.number;
      if (!Admitted(line, options) || (line.flags & Line::kContent) == 0) return;
      const Word candidate{
          view.Reading(), view.Surface(), line.cost, number, k, line.weight, 0, member, {}, {}};
      const auto [it, inserted] = word_of.try_emplace(candidate.reading, words.size());
      if (inserted) {
        words.push_back(candidate);
        words.back().predicate = (line.flags & (Line::kVerb | Line::kAdjective)) != 0;
        return;
      }
      Word& word = words[it->second];
      word.predicate = word.predicate || (line.flags & (Line::kVerb | Line::kAdjective)) != 0;
      // The usual surface: the most common line's, then the cheapest, then the first.
      if (std::tuple(-static_cast<std::int64_t>(candidate.weight), candidate.cost, number) <
          std::tuple(-static_cast<std::int64_t>(word.weight), word.cost, word.first_line)) {
        word.surface = candidate.surface;
        word.weight = candidate.weight;
        word.key = k;
        word.usual_member = member;
      }
      word.cost = std::min(word.cost, candidate.cost);
      word.first_line = std::min(word.first_line, number);
    });
  }
  const SoundModel model = options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
  for (Word& word : words) {
    word.points = CommonnessPoints(WeightOf(word.weight));
    word.sound = SoundOf(index.MemberAt(word.key, word.usual_member));
    if (consonants) word.consonants = ConsonantsOf(word.sound, model);
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::tuple(-a.points, a.cost, a.first_line) <
           std::tuple(-b.points, b.cost, b.first_line);
  });
  return words;
}

}  // namespace

RhymeAnswer RankPairs(const IndexData& index, const MatchTarget& match, const QueryAnalysis& query,
                      const RhymeOptions& options, const PhraseTable& phrases) {
  const std::string_view target = match.target;
  // The query's consonants in step with the target (its end, or its start for a head rhyme).
  std::string target_consonants = QueryConsonants(query, options);
  if (!target_consonants.empty()) {
    target_consonants = match.kind == MatchKind::Head
                            ? target_consonants.substr(0, target.size())
                            : target_consonants.substr(target_consonants.size() - target.size());
  }
  const bool consonants = !target_consonants.empty();
  struct Split {
    std::vector<Word> first;
    std::vector<Word> second;
    const Particle* particle = nullptr;
  };
  std::vector<Split> splits;
  RhymeAnswer answer;
  const auto add_split = [&](std::string_view first, std::string_view second,
                             const Particle* particle) {
    Split split{WordsWithKey(index, first, options, consonants),
                WordsWithKey(index, second, options, consonants), particle};
    if (split.first.empty() || split.second.empty()) return;
    answer.total += split.first.size() * split.second.size();
    splits.push_back(std::move(split));
  };
  for (std::size_t at = kPairWordMorae; at + kPairWordMorae <= target.size(); ++at)
    add_split(target.substr(0, at), target.substr(at), nullptr);
  // A particle between: only where its mora agrees with the query's, consonant too, so that it
  // helps the sound.
  for (std::size_t at = kPairWordMorae; consonants && at + 1 + kPairWordMorae <= target.size();
       ++at) {
    for (const Particle& particle : kParticles) {
      const Agreement agrees =
          AgreementOf(target.substr(at, 1), std::string(1, particle.letter), true, false,
                      target_consonants.substr(at, 1), std::string(1, particle.consonant));
      if (agrees.consonants == 0) continue;
      add_split(target.substr(0, at), target.substr(at + 1), &particle);
    }
  }
  // Pairs are formed in order of the less common word's commonness, then the lower summed
  // cost: both fall along each list, so from (i, j) the next candidates are (i, j + 1) and, on
  // the first column, (i + 1, 0); each pair is reached exactly once without forming every pair.
  const auto order = [&](std::size_t s, std::size_t i, std::size_t j) {
    const Word& a = splits[s].first[i];
    const Word& b = splits[s].second[j];
    return std::pair(-std::min(a.points, b.points), static_cast<std::int64_t>(a.cost) + b.cost);
  };
  using Pending = std::tuple<std::pair<int, std::int64_t>, std::size_t, std::size_t, std::size_t>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  for (std::size_t s = 0; s < splits.size(); ++s) pending.emplace(order(s, 0, 0), s, 0, 0);
  std::size_t shown = options.limit == 0 ? answer.total : std::min(options.limit, answer.total);
  const KeyTable& full = *index.keys;
  // Those formed are then put in order: the phrases a person would say first, the more likely
  // first (in steps of a hundredfold), then by the pair score (consonants can lift a
  // pair above more common ones), ties in the order formed.
  constexpr int kNoPhrase = std::numeric_limits<int>::min();
  struct Formed {
    int score;
    std::int64_t cost;
    std::size_t s, i, j;
    int phrase = kNoPhrase;  // the phrase's weight (PhraseTable), where it is one
  };
  std::vector<Formed> formed;
  // The query's own words are no rhyme of it, joined (夢 の 中 for 夢の中, あり が 党 for
  // ありがとう) or as the pair's last word (君 を 思う for 君を想う); nor is any of its words one
  // of a pair (夢 の 高 for 夢の中), nor one word twice (様 様).
  const OwnWords own(query);
  std::vector<std::u16string_view> query_words;
  for (const Token& token : query.tokens)
    if (!token.attached) query_words.push_back(token.surface);
  const auto is_query = [&](const Word& a, const Particle* particle, const Word& b) {
    if (a.reading == b.reading || own.Contain(b.surface, b.reading) ||
        own.Contain(a.surface, a.reading)) {
      return true;
    }
    for (const std::u16string_view word : query_words)
      if (a.surface == word || b.surface == word) return true;
    const std::u16string_view between = particle != nullptr ? particle->text : u"";
    return own.Contain(
        std::u16string(a.surface) + std::u16string(between) + std::u16string(b.surface),
        std::u16string(a.reading) + search::ToKatakana(between) + std::u16string(b.reading));
  };
  const auto form = [&](std::size_t s, std::size_t i, std::size_t j, std::int64_t cost,
                        int phrase) {
    const Split& split = splits[s];
    const Word& a = split.first[i];
    const Word& b = split.second[j];
    Agreement agreement{static_cast<int>(target.size()), 0, 0};
    if (consonants) {
      const std::string joined_key = JoinedKey(full, a, split.particle, b);
      const std::string joined_consonants =
          a.consonants + (split.particle ? std::string(1, split.particle->consonant) : "") +
          b.consonants;
      agreement =
          AgreementOf(target, joined_key, true, false, target_consonants, joined_consonants);
    }
    formed.push_back({RhymeScore(agreement, std::nullopt) + std::min(a.points, b.points), cost, s,
                      i, j, phrase});
  };
  const auto particle_of = [&](const Split& split) {
    return split.particle != nullptr ? split.particle->text : std::u16string_view();
  };
  // The phrases among the words of each split, looked up from each first word.
  std::unordered_set<std::uint64_t> phrased;
  const auto place = [](std::size_t s, std::size_t i, std::size_t j) {
    return (std::uint64_t{s} << 48) | (std::uint64_t{i} << 24) | j;
  };
  if (phrases.Size() != 0) {
    for (std::size_t s = 0; s < splits.size(); ++s) {
      const Split& split = splits[s];
      std::unordered_map<std::u16string_view, std::size_t> second_of;
      for (std::size_t j = split.second.size(); j-- > 0;) second_of[split.second[j].surface] = j;
      for (std::size_t i = 0; i < split.first.size(); ++i) {
        const Word& a = split.first[i];
        phrases.ForEachAfter(
            a.surface, particle_of(split), [&](std::u16string_view second, int weight) {
              const auto found = second_of.find(second);
              if (found == second_of.end()) return;
              const Word& b = split.second[found->second];
              if (is_query(a, split.particle, b) ||
                  !phrased.insert(place(s, i, found->second)).second)
                return;
              form(s, i, found->second, static_cast<std::int64_t>(a.cost) + b.cost, weight);
            });
      }
    }
  }
  const std::size_t looked = consonants ? std::max(kLeastLooked, shown * 20) : shown * 50 + 10000;
  for (std::size_t tried = 0; tried < looked && !pending.empty(); ++tried) {
    const auto [rank, s, i, j] = pending.top();
    pending.pop();
    const Split& split = splits[s];
    if (j + 1 < split.second.size()) pending.emplace(order(s, i, j + 1), s, i, j + 1);
    if (j == 0 && i + 1 < split.first.size()) pending.emplace(order(s, i + 1, 0), s, i + 1, 0);
    if (is_query(split.first[i], split.particle, split.second[j]) ||
        phrased.contains(place(s, i, j))) {
      continue;
    }
    // The model's estimate from its halves, where the words could make a phrase at all.
    const std::optional<int> estimate =
        Grammatical(split.particle, split.first[i], split.second[j])
            ? phrases.Estimate(split.first[i].surface, particle_of(split), split.second[j].surface)
            : std::nullopt;
    form(s, i, j, rank.second, estimate.value_or(kNoPhrase));
  }
  // A hundredfold of likelihood is one step (the model's figures, estimates among them, are
  // rough); no phrase is below every step. Of the rest,
  // those whose words could make a phrase come first: noun の noun, noun と noun, a noun and a
  // particle before a verb or an adjective, a word before a verb or adjective (青い 空 and 夢
  // 見る, not 町 が 党 nor 様 様).
  const auto step = [](int phrase) { return phrase == kNoPhrase ? kNoPhrase : phrase / 200 - 1; };
  const auto could_be_phrase = [&](const Formed& f) {
    const Split& split = splits[f.s];
    return Grammatical(split.particle, split.first[f.i], split.second[f.j]);
  };
  std::stable_sort(formed.begin(), formed.end(), [&](const Formed& x, const Formed& y) {
    return std::tuple(-static_cast<std::int64_t>(step(x.phrase)), !could_be_phrase(x), -x.score,
                      x.cost) < std::tuple(-static_cast<std::int64_t>(step(y.phrase)),
                                           !could_be_phrase(y), -y.score, y.cost);
  });
  // The caption counts the pairs that can be listed: all of them are, without a limit.
  answer.total = formed.size();
  if (options.limit == 0) shown = formed.size();
  const auto make = [&](const Formed& f) {
    const Split& split = splits[f.s];
    const Word& a = split.first[f.i];
    const Word& b = split.second[f.j];
    RhymeResult result;
    result.reading = search::ToHiragana(a.reading) + u" ";
    result.surfaces.emplace_back(a.surface);
    if (split.particle != nullptr) {
      result.reading += std::u16string(split.particle->text) + u" ";
      result.surfaces.emplace_back(split.particle->text);
    }
    result.reading += search::ToHiragana(b.reading);
    result.surfaces.emplace_back(b.surface);
    result.key = JoinedKey(full, a, split.particle, b);
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = static_cast<int>(target.size());
    if (a.cost != Line::kUnknownCost && b.cost != Line::kUnknownCost) result.cost = f.cost;
    result.score = f.score;
    return result;
  };
  // Pairs with a word already used kUsesOfAWord times wait until the list has no other.
  std::unordered_map<std::u16string_view, int> uses;
  std::vector<const Formed*> waiting;
  for (const Formed& f : formed) {
    if (answer.results.size() >= shown) break;
    const Word& a = splits[f.s].first[f.i];
    const Word& b = splits[f.s].second[f.j];
    if (uses[a.reading] >= kUsesOfAWord || uses[b.reading] >= kUsesOfAWord) {
      if (waiting.size() < shown) waiting.push_back(&f);
      continue;
    }
    ++uses[a.reading];
    ++uses[b.reading];
    answer.results.push_back(make(f));
  }
  for (std::size_t w = 0; w < waiting.size() && answer.results.size() < shown; ++w)
    answer.results.push_back(make(*waiting[w]));
  return answer;
}

}  // namespace tovanel::rhyme::detail
