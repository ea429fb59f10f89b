#include "rhyme/pairs.h"

#include "rhyme/ownwords.h"
#include "rhyme/phrases.h"
#include "rhyme/ranking.h"
#include "rhyme/score.h"

#include "dictionary/encoding.h"
#include "search/kana.h"

#include <queue>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tovanel::rhyme::detail {

namespace {

// One word of a two-word rhyme: one reading, shown in its most common surface where no phrase
// names another.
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
  std::vector<std::u16string_view> spellings;  // every surface it may be shown in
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

// One kanji alone is most often a bound morpheme (党, 様, 号, 会) or reads several ways.
bool IsOneKanji(std::u16string_view surface) {
  return surface.size() == 1 && ((surface[0] >= u'一' && surface[0] <= u'鿿') ||
                                 (surface[0] >= u'㐀' && surface[0] <= u'䶿') ||
                                 (surface[0] >= u'豈' && surface[0] <= u'﫿'));
}

// A phrase may be longer than the query by this many morae before it: its first word's
// beginning (電車 が 走る for 輝く, its last five morae rhyming).
constexpr std::size_t kLeadMorae = 3;

// Whether a spelling is all hiragana (1) or not (0).
int Hiragana(std::u16string_view surface) {
  return std::all_of(surface.begin(), surface.end(),
                     [](char16_t c) { return c >= u'ぁ' && c <= u'ゖ'; })
             ? 1
             : 0;
}

// Without a phrase list, the pairs formed in order of commonness and scored, at least this
// many (or all): a pair whose consonants agree better may come from further down the
// commonness order.
constexpr std::size_t kLeastLooked = 2000;

// Each word is in at most this many of the pairs listed, so that one common word does not
// fill the list.
constexpr int kUsesOfAWord = 2;

// Single content words whose compared key (without N and Q where ignore_nq) is `key`, most
// common first (then by cost). A spelling is no word of a pair where it is one kanji alone or
// where another line of the key spells a word of another kind alike (なら, から, とも, ない:
// particles, conjunctions and auxiliaries read as nouns).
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
  // Every line of the key counts here, conjugated forms too (the たら of た), but verbs and
  // adjectives.
  std::unordered_set<std::u16string_view> not_content;
  for (const std::uint32_t k : full_keys) {
    for (std::uint32_t member = full.first[k]; member < full.first[k + 1]; ++member) {
      const LineView view = index.MemberAt(k, member);
      // A dependent verb (the 立つ of 目立つ) is the verb itself, not a word of another kind.
      if ((view.line->flags & (Line::kContent | Line::kVerb | Line::kAdjective)) == 0)
        not_content.insert(view.Surface());
    }
  }
  std::vector<Word> words;
  std::unordered_map<std::u16string_view, std::size_t> word_of;
  for (const std::uint32_t k : full_keys) {
    if (!WithinMoraRange(static_cast<int>(full.keys[k].size()), options)) continue;
    ForEachMemberOf(index, k, options, [&](std::uint32_t member) {
      const LineView view = index.MemberAt(k, member);
      const Line& line = *view.line;
      const std::uint32_t number = view.number;
      if (!Admitted(line, options) || (line.flags & Line::kContent) == 0 ||
          IsOneKanji(view.Surface()) || not_content.contains(view.Surface())) {
        return;
      }
      const Word candidate{view.Reading(),
                           view.Surface(),
                           line.cost,
                           number,
                           k,
                           line.weight,
                           0,
                           member,
                           {},
                           {},
                           false,
                           {}};
      const bool predicate = (line.flags & (Line::kVerb | Line::kAdjective)) != 0;
      const auto [it, inserted] = word_of.try_emplace(candidate.reading, words.size());
      if (inserted) {
        words.push_back(candidate);
        words.back().predicate = predicate;
        words.back().spellings.push_back(candidate.surface);
        return;
      }
      Word& word = words[it->second];
      word.predicate = word.predicate || predicate;
      if (std::find(word.spellings.begin(), word.spellings.end(), candidate.surface) ==
          word.spellings.end()) {
        word.spellings.push_back(candidate.surface);
      }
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
  const bool from_list = phrases.Size() != 0;
  // Where the target is cut: the first word ends in target[0, at) (with a phrase list it may
  // begin before the target), the particle, if any, stands for the next mora, the second word
  // is the rest.
  struct Split {
    std::string_view first_part;
    std::vector<Word> first;  // without a phrase list: the words of exactly that key
    std::vector<Word> second;
    const Particle* particle = nullptr;
  };
  std::vector<Split> splits;
  const auto add_split = [&](std::size_t at, const Particle* particle) {
    const std::string_view first = target.substr(0, at);
    const std::string_view second = target.substr(at + (particle != nullptr ? 1 : 0));
    Split split{first, {}, WordsWithKey(index, second, options, consonants), particle};
    if (split.second.empty()) return;
    if (!from_list) {
      split.first = WordsWithKey(index, first, options, consonants);
      if (split.first.empty()) return;
    }
    splits.push_back(std::move(split));
  };
  // Without a list both words lie within the target; with one the first may begin earlier.
  const std::size_t least_first = from_list ? 1 : kPairWordMorae;
  for (std::size_t at = least_first; at + kPairWordMorae <= target.size(); ++at)
    add_split(at, nullptr);
  // A particle between: where its vowel agrees with the query's there (its consonant too,
  // without a list, so that it helps the sound where no phrase vouches for the pair).
  for (std::size_t at = least_first; at + 1 + kPairWordMorae <= target.size(); ++at) {
    for (const Particle& particle : kParticles) {
      if (target[at] != particle.letter) continue;
      if (!from_list) {
        if (!consonants) continue;
        const Agreement agrees =
            AgreementOf(target.substr(at, 1), std::string(1, particle.letter), true, false,
                        target_consonants.substr(at, 1), std::string(1, particle.consonant));
        if (agrees.consonants == 0) continue;
      }
      add_split(at, &particle);
    }
  }
  const KeyTable& full = *index.keys;
  constexpr int kNoPhrase = std::numeric_limits<int>::min();
  struct Formed {
    int score;
    std::int64_t cost;
    const Word* a;
    const Particle* particle;
    const Word* b;
    int phrase = kNoPhrase;  // the phrase's weight (PhraseTable), where it is one
    std::u16string_view first_surface, second_surface;
  };
  std::vector<Formed> formed;
  // With a phrase list, the first words by their compared key, as the phrases find them; the
  // pairs formed point into them.
  std::map<std::string, std::vector<Word>, std::less<>> firsts;
  // The query's own words are no rhyme of it, joined (夢 の 中 for 夢の中, あり が 党 for
  // ありがとう) or as the pair's last word (君 を 思う for 君を想う); nor is any of its words,
  // in any spelling, one of a pair (夢 の 高, ゆめ の 高 for 夢の中), nor one word twice.
  const OwnWords own(query);
  std::vector<std::u16string_view> query_words;
  std::vector<std::u16string> query_readings;
  for (const Token& token : query.tokens) {
    if (token.attached) continue;
    query_words.push_back(token.surface);
    query_readings.push_back(
        SpokenReading(token.reading.empty() ? token.pronunciation : token.reading));
  }
  const auto is_query_word = [&](std::u16string_view surface, std::u16string_view reading) {
    if (std::find(query_words.begin(), query_words.end(), surface) != query_words.end())
      return true;
    const std::u16string spoken = SpokenReading(reading);
    return std::find(query_readings.begin(), query_readings.end(), spoken) != query_readings.end();
  };
  const auto is_query = [&](const Word& a, std::u16string_view a_surface, const Particle* particle,
                            const Word& b, std::u16string_view b_surface) {
    if (a.reading == b.reading || a_surface == b_surface || own.Contain(b_surface, b.reading) ||
        own.Contain(a_surface, a.reading) || is_query_word(a_surface, a.reading) ||
        is_query_word(b_surface, b.reading)) {
      return true;
    }
    const std::u16string_view between = particle != nullptr ? particle->text : u"";
    return own.Contain(
        std::u16string(a_surface) + std::u16string(between) + std::u16string(b_surface),
        std::u16string(a.reading) + search::ToKatakana(between) + std::u16string(b.reading));
  };
  const auto form = [&](const Word& a, const Particle* particle, const Word& b, int phrase,
                        std::u16string_view a_surface, std::u16string_view b_surface) {
    const std::string joined_key = JoinedKey(full, a, particle, b);
    const int longer = static_cast<int>(joined_key.size() - target.size());
    Agreement agreement{static_cast<int>(target.size()), 0, 0};
    if (consonants) {
      const std::string joined_consonants =
          a.consonants + (particle ? std::string(1, particle->consonant) : "") + b.consonants;
      agreement =
          AgreementOf(target, joined_key, true, false, target_consonants, joined_consonants);
    }
    formed.push_back({RhymeScore(agreement, std::nullopt, longer) + std::min(a.points, b.points),
                      static_cast<std::int64_t>(a.cost) + b.cost, &a, particle, &b, phrase,
                      a_surface, b_surface});
  };
  if (from_list) {
    // With a phrase list, only the phrases it holds: two rhyming words glued together are no
    // phrase a person would say, however well they rhyme. Each pair of words once, in the
    // spellings of its likeliest phrase. The list is read once: its second words are looked
    // up among the splits' (few), its first words by the key of their reading.
    struct Ending {
      std::size_t split;
      std::size_t word;
    };
    std::unordered_map<std::string, std::vector<Ending>> endings;  // particle TAB second
    for (std::size_t s = 0; s < splits.size(); ++s) {
      const Split& split = splits[s];
      const std::string particle =
          split.particle != nullptr ? dictionary::Utf16ToUtf8(split.particle->text) : "";
      for (std::size_t j = 0; j < split.second.size(); ++j)
        for (const std::u16string_view spelling : split.second[j].spellings)
          endings[particle + '\t' + dictionary::Utf16ToUtf8(spelling)].push_back({s, j});
    }
    const SoundModel model = options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
    std::unordered_map<std::uint64_t, std::size_t> formed_at;  // by the two words
    std::string ending;
    std::string key;
    phrases.ForEach([&](const Phrase& phrase) {
      ending.assign(phrase.particle);
      ending += '\t';
      ending += phrase.second;
      const auto found = endings.find(ending);
      if (found == endings.end()) return;
      const std::u16string reading = dictionary::Utf8ToUtf16(phrase.first_reading);
      const std::u16string second_reading = dictionary::Utf8ToUtf16(phrase.second_reading);
      if (!SoundKeyInto(SpokenReading(reading), key, model)) return;
      if (options.ignore_nq) key = WithoutNq(key);
      const std::u16string first_surface = dictionary::Utf8ToUtf16(phrase.first);
      const std::u16string second_surface = dictionary::Utf8ToUtf16(phrase.second);
      for (const Ending& end : found->second) {
        const Split& split = splits[end.split];
        if (key.size() < kPairWordMorae || !key.ends_with(split.first_part) ||
            key.size() > split.first_part.size() + kLeadMorae) {
          continue;
        }
        auto words = firsts.find(key);
        if (words == firsts.end())
          words = firsts.emplace(key, WordsWithKey(index, key, options, consonants)).first;
        const Word& b = split.second[end.word];
        // Both words as the phrase reads them (外野 is ガイヤ there, not a place read トノ).
        if (b.reading != second_reading) continue;
        for (const Word& a : words->second) {
          if (a.reading != reading) continue;
          const auto spelt = std::find(a.spellings.begin(), a.spellings.end(), first_surface);
          if (spelt == a.spellings.end()) continue;
          const std::u16string_view b_surface = *std::find(b.spellings.begin(), b.spellings.end(),
                                                           std::u16string_view(second_surface));
          if (!Grammatical(split.particle, a, b) ||
              is_query(a, *spelt, split.particle, b, b_surface)) {
            continue;
          }
          const std::uint64_t place = (std::uint64_t{a.first_line} << 32) | b.first_line;
          const auto [at, fresh] = formed_at.try_emplace(place, formed.size());
          if (fresh) {
            form(a, split.particle, b, phrase.weight, *spelt, b_surface);
          } else if (Formed& known = formed[at->second];
                     known.phrase < phrase.weight ||
                     (known.phrase == phrase.weight &&
                      Hiragana(known.first_surface) + Hiragana(known.second_surface) >
                          Hiragana(*spelt) + Hiragana(b_surface))) {
            // The likeliest phrase's spellings; of two as likely, the one less in hiragana
            // (鳥肌 が 立つ, not たつ: a verb in kana reads as any of its homophones).
            known.phrase = phrase.weight;
            known.first_surface = *spelt;
            known.second_surface = b_surface;
          }
        }
      }
    });
  } else {
    // Without one, the pairs that could make a phrase, formed in order of the less common
    // word's commonness, then the lower summed cost: both fall along each list, so from (i, j)
    // the next candidates are (i, j + 1) and, on the first column, (i + 1, 0); each pair is
    // reached exactly once without forming every pair.
    const auto order = [&](std::size_t s, std::size_t i, std::size_t j) {
      const Word& a = splits[s].first[i];
      const Word& b = splits[s].second[j];
      return std::pair(-std::min(a.points, b.points), static_cast<std::int64_t>(a.cost) + b.cost);
    };
    using Pending = std::tuple<std::pair<int, std::int64_t>, std::size_t, std::size_t, std::size_t>;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    for (std::size_t s = 0; s < splits.size(); ++s) pending.emplace(order(s, 0, 0), s, 0, 0);
    const std::size_t looked =
        consonants ? std::max(kLeastLooked, options.limit * 20) : options.limit * 50 + 10000;
    for (std::size_t tried = 0; tried < looked && !pending.empty(); ++tried) {
      const auto [rank, s, i, j] = pending.top();
      pending.pop();
      const Split& split = splits[s];
      if (j + 1 < split.second.size()) pending.emplace(order(s, i, j + 1), s, i, j + 1);
      if (j == 0 && i + 1 < split.first.size()) pending.emplace(order(s, i + 1, 0), s, i + 1, 0);
      const Word& a = split.first[i];
      const Word& b = split.second[j];
      if (!Grammatical(split.particle, a, b) ||
          is_query(a, a.surface, split.particle, b, b.surface))
        continue;
      form(a, split.particle, b, kNoPhrase, a.surface, b.surface);
    }
  }
  // The likelier phrase first, a hundredfold of likelihood one step (the model's figures are
  // rough), then by the pair score (consonants can lift a pair above more common ones, a
  // phrase longer than the query sinks), then the lower cost, ties in the order formed.
  const auto step = [](int phrase) {
    return phrase == kNoPhrase ? std::int64_t{kNoPhrase} : std::int64_t{phrase / 200 - 1};
  };
  std::stable_sort(formed.begin(), formed.end(), [&](const Formed& x, const Formed& y) {
    return std::tuple(-step(x.phrase), -x.score, x.cost) <
           std::tuple(-step(y.phrase), -y.score, y.cost);
  });
  const auto make = [&](const Formed& f) {
    const Word& a = *f.a;
    const Word& b = *f.b;
    RhymeResult result;
    result.reading = search::ToHiragana(a.reading) + u" ";
    result.surfaces.emplace_back(f.first_surface);
    if (f.particle != nullptr) {
      result.reading += std::u16string(f.particle->text) + u" ";
      result.surfaces.emplace_back(f.particle->text);
    }
    result.reading += search::ToHiragana(b.reading);
    result.surfaces.emplace_back(f.second_surface);
    result.key = JoinedKey(full, a, f.particle, b);
    result.mora_count = static_cast<int>(result.key.size());
    result.matching = static_cast<int>(target.size());
    if (a.cost != Line::kUnknownCost && b.cost != Line::kUnknownCost) result.cost = f.cost;
    result.score = f.score;
    return result;
  };
  // A pair with a word already in kUsesOfAWord pairs before it is left out; the caption
  // counts what is listed.
  RhymeAnswer answer;
  std::unordered_map<std::u16string_view, int> uses;
  for (const Formed& f : formed) {
    if (uses[f.a->reading] >= kUsesOfAWord || uses[f.b->reading] >= kUsesOfAWord) continue;
    ++uses[f.a->reading];
    ++uses[f.b->reading];
    ++answer.total;
    if (options.limit == 0 || answer.results.size() < options.limit)
      answer.results.push_back(make(f));
  }
  return answer;
}

}  // namespace tovanel::rhyme::detail
