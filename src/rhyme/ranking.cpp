#include "rhyme/ranking.h"

#include "rhyme/morawalker.h"
#include "rhyme/ownwords.h"
#include "rhyme/score.h"

#include "dictionary/worker.h"
#include "search/collation.h"
#include "search/kana.h"

#include <queue>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <span>
#include <tuple>
#include <utility>

namespace tovanel::rhyme::detail {

namespace {

// A matched key (its id in the full table) with how it agrees.
using MatchedKey = std::pair<std::uint32_t, Agreement>;

// One result in the making: the matching lines of one reading (spelling variants as one).
struct Group {
  std::u16string_view reading;  // katakana, as in the dictionary: that of the best line
  std::uint32_t key = 0;
  Agreement agreement;
  int score = 0;
  std::int32_t cost = Line::kUnknownCost;
  std::int32_t weight = Line::kUnknownWeight;
  std::uint32_t first_line = 0;
  std::uint32_t key_member = 0;  // a member whose key is `key`: where its consonants are read
  bool self = false;             // the query's own word
  bool content = false;          // one of its lines is a content word (Line::kContent)
  std::u16string_view spoken;    // what its lines are grouped by (see Grouping)
  std::uint32_t id = 0;          // its place in the Grouping that made it
  std::int64_t in_order = 0;     // the score before rounding (ScoreInOrder), set for the sort
  bool full_tail = false;        // --tail N: agrees in its last N morae in full (FullTail)
  bool dropped = false;          // agrees in fewer morae than asked once its sounds are known
  bool inflecting = false;       // a verb's or an adjective's dictionary form (set with score)

  // Takes in what `later`, of the same reading and read after this one, adds (its lines
  // aside): a better agreement or a higher weight than any so far wins, the first of equals
  // stays.
  void Absorb(const Group& later) {
    self = self || later.self;
    content = content || later.content;
    if (std::pair(later.agreement.matching, -later.agreement.skipped) >
        std::pair(agreement.matching, -agreement.skipped)) {
      agreement = later.agreement;
      key = later.key;
      key_member = later.key_member;
    }
    if (later.weight > weight) reading = later.reading;
    cost = std::min(cost, later.cost);
    weight = std::max(weight, later.weight);
    first_line = std::min(first_line, later.first_line);
  }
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

// Every key of the full table that matches, with how it agrees.
// `query_consonants`: the query's (QueryConsonants), which tell its long-vowel halves.
std::vector<MatchedKey> MatchedKeys(const IndexData& index, const MatchTarget& target,
                                    const RhymeOptions& options,
                                    std::string_view query_consonants) {
  const KeyTable& table = index.Compared(options);
  const KeyTable& full = *index.keys;
  const std::string_view compared = target.compared;
  std::vector<MatchedKey> matched;
  std::vector<bool> seen(target.soft ? full.keys.size() : 0);
  const SoundModel model = options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
  // The full keys to walk (soft), each once, in the order found: walked below, compared as
  // the table compares.
  std::vector<std::uint32_t> soft_ids;
  const auto add_full = [&](std::uint32_t id) {
    if (seen[id]) return;
    seen[id] = true;
    soft_ids.push_back(id);
  };
  const auto add = [&](std::uint32_t id) {
    if (target.soft) {
      if (options.ignore_nq) {
        for (std::uint32_t m = table.first[id]; m < table.first[id + 1]; ++m)
          add_full(table.members[m]);
      } else {
        add_full(id);
      }
      return;
    }
    const std::string_view key = table.keys[id];
    const int matching =
        static_cast<int>(target.kind == MatchKind::Head   ? CommonPrefix(key, compared)
                         : target.kind == MatchKind::Tail ? CommonSuffix(key, compared)
                                                          : key.size());
    if (options.ignore_nq) {
      for (std::uint32_t m = table.first[id]; m < table.first[id + 1]; ++m) {
        matched.emplace_back(table.members[m], Agreement{matching, 0});
      }
    } else {
      matched.emplace_back(id, Agreement{matching, 0});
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
  if (!target.skeleton_target.empty()) {
    const KeyTable& skeletons = *index.skeletons;
    const auto add_skeleton = [&](std::uint32_t id) {
      for (std::uint32_t m = skeletons.first[id]; m < skeletons.first[id + 1]; ++m)
        add_full(skeletons.members[m]);
    };
    if (target.kind == MatchKind::Tail) {
      skeletons.ForEachWithPrefix(
          true, std::string(target.skeleton_target.rbegin(), target.skeleton_target.rend()),
          add_skeleton);
    } else {
      skeletons.ForEachWithPrefix(false, target.skeleton_target, add_skeleton);
    }
  }
  if (target.soft) {
    // Each key's walk is independent of the others': two threads where there are many.
    std::vector<Agreement> agreements(soft_ids.size());
    const auto walk = [&](std::size_t from, std::size_t to) {
      std::string stripped;
      SoftWalks walks(compared, target.kind != MatchKind::Head, model, query_consonants);
      for (std::size_t i = from; i < to; ++i) {
        if (options.ignore_nq) stripped = WithoutNq(full.keys[soft_ids[i]]);
        const std::string_view key = options.ignore_nq ? stripped : full.keys[soft_ids[i]];
        agreements[i] = walks.Of(key);
      }
    };
    if (soft_ids.size() < g_two_threads_from.load(std::memory_order_relaxed)) {
      walk(0, soft_ids.size());
    } else {
      const std::size_t middle = soft_ids.size() / 2;
      dictionary::RunHalves([&] { walk(0, middle); }, [&] { walk(middle, soft_ids.size()); });
    }
    for (std::size_t i = 0; i < soft_ids.size(); ++i) {
      if (static_cast<std::size_t>(agreements[i].matching) >= target.least)
        matched.emplace_back(soft_ids[i], agreements[i]);
    }
  }
  return matched;
}

// Whether a line's part of speech (its second field) is the class of the query's last word.
bool SameClass(const Line& line, WordClass word_class) {
  switch (word_class) {
    case WordClass::kVerb:
      return (line.flags & Line::kVerb) != 0;
    case WordClass::kAdjective:
      return (line.flags & Line::kAdjective) != 0;
    default:
      return false;
  }
}

// Whether a line is a verb's or an adjective's dictionary form (a conjugated form's weight is
// its own).
bool Inflecting(const Line& line) {
  return (line.flags & (Line::kVerb | Line::kAdjective)) != 0 &&
         (line.flags & Line::kConjugated) == 0;
}

}  // namespace

std::u16string_view SoundOf(const LineView& view) {
  const Line& line = *view.line;
  if (line.reading_offset >= 2) {
    const std::u16string_view before = view.text.substr(line.start, line.reading_offset - 1);
    const std::size_t comma = before.rfind(u',');
    const std::u16string_view pronunciation =
        comma == std::u16string_view::npos ? before : before.substr(comma + 1);
    if (IsSoundText(pronunciation)) return pronunciation;
  }
  return view.Reading();
}

std::string QueryConsonants(const QueryAnalysis& query, const RhymeOptions& options) {
  if (options.ignore_nq || query.tokens.empty()) return {};
  std::u16string pronunciation;
  for (const Token& token : query.tokens) pronunciation += token.pronunciation;
  std::string consonants =
      ConsonantsOf(pronunciation, options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken);
  return consonants.size() == query.key.size() ? consonants : std::string();
}

namespace {

// A line of a matched key: its place in the full table's members and its key's place in the
// matched keys.
struct Candidate {
  std::uint32_t member;
  std::uint32_t matched;
};

// Groups keyed by reading: as written where SpokenReading would not change it (nearly always),
// else by its spoken form kept in `spoken_forms` (a list: its strings never move, not even
// when another grouping's are spliced in). Which group each line read went to is kept beside,
// in reading order, instead of a list of lines in every group: only the shown groups need
// their lines, and a list each cost an allocation.
struct Grouping {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::vector<Group> groups;
  std::vector<std::uint32_t> group_of_line;  // per line read: its group, or kNone
  std::list<std::u16string> spoken_forms;

  // The group of `spoken`, or kNone.
  std::uint32_t Find(std::u16string_view spoken) const {
    const auto found = m_group_of.find(spoken);
    return found == m_group_of.end() ? kNone : found->second;
  }

  // Room for the groups of `lines` lines, reserved, not touched (see GroupLines). The map
  // grows as it fills: far fewer groups than lines are the rule.
  void Reserve(std::size_t lines) {
    groups.reserve(lines);
    group_of_line.reserve(lines);
  }

  // The group of `group`'s spoken form, which takes it in, or else `group` added as a new one
  // (its spoken form a view that stays valid: the dictionary's text or one of
  // `spoken_forms`), its id its place. One look-up either way.
  std::uint32_t Join(Group&& group) {
    const auto [at, added] =
        m_group_of.try_emplace(group.spoken, static_cast<std::uint32_t>(groups.size()));
    if (added) {
      group.id = at->second;
      groups.push_back(std::move(group));
    } else {
      groups[at->second].Absorb(group);
    }
    return at->second;
  }

  // Takes in the groups of `later`, made of the lines after this one's, as if one Grouping
  // had read all lines in order.
  void Merge(Grouping& later) {
    spoken_forms.splice(spoken_forms.end(), later.spoken_forms);
    std::vector<std::uint32_t> into(later.groups.size());
    for (std::size_t g = 0; g < later.groups.size(); ++g) {
      Group& group = later.groups[g];
      into[g] = Join(std::move(group));
    }
    for (const std::uint32_t g : later.group_of_line)
      group_of_line.push_back(g == kNone ? kNone : into[g]);
    later.groups.clear();
    later.group_of_line.clear();
    later.m_group_of.clear();
  }

 private:
  absl::flat_hash_map<std::u16string_view, std::uint32_t> m_group_of;
};

// Puts candidate lines into groups: what RankWords does with each line it reads.
struct Grouper {
  const IndexData& index;
  const MatchTarget& target;
  const RhymeOptions& options;
  const std::vector<MatchedKey>& matched;
  const OwnWords& own;

  void Read(std::span<const Candidate> candidates, Grouping& into) const {
    std::u16string form;
    into.group_of_line.reserve(into.group_of_line.size() + candidates.size());
    // Without the members' copy the lines lie all over the index and their text all over the
    // dictionary: each is asked for ahead, its entry a little further ahead than its text,
    // which the entry locates.
    constexpr std::size_t kLineAhead = 16;
    constexpr std::size_t kTextAhead = 8;
    for (std::size_t at = 0; at < candidates.size(); ++at) {
      if (at + kLineAhead < candidates.size()) {
        const Candidate& ahead = candidates[at + kLineAhead];
        __builtin_prefetch(index.MemberAt(matched[ahead.matched].first, ahead.member).line);
      }
      if (at + kTextAhead < candidates.size()) {
        const Candidate& next = candidates[at + kTextAhead];
        const LineView ahead = index.MemberAt(matched[next.matched].first, next.member);
        const std::size_t reading_at = ahead.line->start + ahead.line->reading_offset;
        if (reading_at < ahead.text.size()) __builtin_prefetch(ahead.text.data() + reading_at);
      }
      const Candidate& candidate = candidates[at];
      const auto& [key, agreement] = matched[candidate.matched];
      const LineView view = index.MemberAt(key, candidate.member);
      const Line& line = *view.line;
      if (!Admitted(line, options)) {
        into.group_of_line.push_back(Grouping::kNone);
        continue;
      }
      const std::u16string_view reading = view.Reading();
      // Strict: one row per reading as written, as before.
      std::u16string_view spoken = reading;
      bool own_form = false;
      if (target.soft && reading.find_first_of(u"ウゥー") != std::u16string_view::npos) {
        // Into one buffer: nearly always the spoken form is the reading itself, and a form
        // another line already gave is found without a copy of its own.
        SpokenReadingInto(reading, form);
        if (form != reading) {
          spoken = form;
          own_form = true;
        }
      }
      const bool self = own.Contain(view.Surface(), reading);
      // The line as a group of its own, taken in by its reading's group. A spoken form of its
      // own is kept only for a new group: the buffer it lies in is reused.
      Group read{
          reading,     key,         agreement,        0,    line.cost,
          line.weight, view.number, candidate.member, self, (line.flags & Line::kContent) != 0,
          spoken};
      std::uint32_t group = own_form ? into.Find(spoken) : Grouping::kNone;
      if (group != Grouping::kNone) {
        into.groups[group].Absorb(read);
      } else {
        if (own_form) read.spoken = into.spoken_forms.emplace_back(form);
        group = into.Join(std::move(read));
      }
      into.group_of_line.push_back(group);
    }
  }
};

// The lines of the matched keys within the mora range that the options may admit, key by key.
std::vector<Candidate> CandidatesOf(const IndexData& index, const std::vector<MatchedKey>& matched,
                                    const RhymeOptions& options) {
  const KeyTable& full = *index.keys;
  // Room for every line of the keys, reserved, not touched: growing would touch (and on a fresh
  // process fault in) each smaller array on the way.
  std::vector<Candidate> candidates;
  std::size_t most = 0;
  for (const auto& [key, agreement] : matched) most += full.first[key + 1] - full.first[key];
  candidates.reserve(most);
  for (std::size_t k = 0; k < matched.size(); ++k) {
    const std::uint32_t key = matched[k].first;
    if (!WithinMoraRange(static_cast<int>(full.keys[key].size()), options)) continue;
    ForEachMemberOf(index, key, options, [&](std::uint32_t member) {
      candidates.push_back({member, static_cast<std::uint32_t>(k)});
    });
  }
  return candidates;
}

// The candidates grouped by reading: on two threads where they are many (each half into
// groups of its own, the second half's then merged into the first's as if read after it),
// since nearly all the time goes to reading lines scattered over the index.
Grouping GroupLines(const Grouper& grouper, std::span<const Candidate> all) {
  Grouping first;
  first.Reserve(all.size());  // with two threads the second half's groups are merged into it
  if (all.size() < g_two_threads_from.load(std::memory_order_relaxed)) {
    grouper.Read(all, first);
    return first;
  }
  Grouping second;
  const std::size_t middle = all.size() / 2;
  dictionary::RunHalves([&] { grouper.Read(all.first(middle), first); },
                        [&] {
                          second.Reserve(all.size() - middle);
                          grouper.Read(all.subspan(middle), second);
                        });
  first.Merge(second);
  return first;
}

// Scores groups: first from their keys' agreement, then (Rescore) from their words' own sounds.
class Scorer {
 public:
  Scorer(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
         const RhymeOptions& options, std::string_view query_consonants)
      : m_index(index),
        m_target(target),
        m_query(query),
        m_options(options),
        m_query_consonants(query_consonants),
        m_model(options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken),
        m_from_end(target.kind != MatchKind::Head),
        // --tail N (--head N) asks for rhymes of N morae: agreement beyond them adds nothing.
        m_n_morae(target.soft && options.morae > 0),
        m_last_word(m_n_morae ? std::min(query.LastWordMorae(), options.morae)
                              : query.LastWordMorae()) {}

  // Scores the group's agreement as it stands, with its length, class and commonness.
  void Score(Group& group) const {
    const std::string_view key = m_index.keys->keys[group.key];
    const Line& line = *m_index.MemberAt(group.key, group.key_member).line;
    const int longer = static_cast<int>(key.size()) - m_query.MoraCount();
    group.inflecting = Inflecting(line);
    group.score = RhymeScore(group.agreement, WeightOf(group.weight), longer,
                             SameClass(line, m_query.word_class), !group.content, group.inflecting,
                             m_last_word);
  }

  // The walks so far knew the query's sounds only; a word's own sounds tell its long-vowel
  // halves and its consonants, which can lower the agreement (ビ is no long half of イ) or
  // raise the score (MostGainOfSounds at most). Marks the group dropped where it then agrees
  // in fewer morae than asked.
  void Rescore(Group& group) const {
    const std::string_view key = m_index.keys->keys[group.key];
    const std::string consonants =
        ConsonantsOf(SoundOf(m_index.MemberAt(group.key, group.key_member)), m_model);
    const Agreement agreement =
        AgreementOf(m_target.compared, key, m_from_end, m_target.soft, m_query_consonants,
                    consonants, m_model, static_cast<std::size_t>(m_last_word));
    if (!m_target.soft) {
      group.agreement.consonants = agreement.consonants;
      group.agreement.near = agreement.near;
      group.agreement.end = agreement.end;
    } else if (static_cast<std::size_t>(agreement.matching) >= m_target.least) {
      group.agreement = agreement;
    } else {
      group.dropped = true;
      return;
    }
    if (m_n_morae) {
      group.full_tail = FullTail(m_target.compared, key, m_query_consonants, consonants,
                                 static_cast<std::size_t>(m_options.morae), m_from_end);
    }
    Score(group);
  }

  // Scores every group, with its sounds where the query's are known, and drops those that
  // then agree too little. Where the score orders a limited list, the groups are rescored
  // best bound first, until no bound left can reach the limit-th score found: the rest are
  // never shown and need no sounds read.
  void ScoreAll(std::vector<Group>& groups) const {
    for (Group& group : groups) Score(group);
    if (m_query_consonants.empty()) return;
    if (m_target.soft && !m_n_morae && m_options.limit != 0 && groups.size() > m_options.limit) {
      RescoreBest(groups);
    } else {
      for (Group& group : groups) Rescore(group);
    }
    std::erase_if(groups, [](const Group& group) { return group.dropped; });
  }

 private:
  void RescoreBest(std::vector<Group>& groups) const {
    const std::size_t limit = m_options.limit;
    std::vector<std::pair<int, std::uint32_t>> bounds;  // best first, as a heap
    bounds.reserve(groups.size());
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
      const Group& group = groups[g];
      const std::size_t morae =
          std::min(m_index.keys->keys[group.key].size(), m_target.compared.size());
      bounds.emplace_back(group.score + MostGainOfSounds(group.agreement, morae), g);
    }
    std::make_heap(bounds.begin(), bounds.end());
    std::priority_queue<int, std::vector<int>, std::greater<>> found;  // the best `limit`
    while (!bounds.empty()) {
      if (found.size() == limit && bounds.front().first < found.top()) break;
      std::pop_heap(bounds.begin(), bounds.end());
      Group& group = groups[bounds.back().second];
      bounds.pop_back();
      Rescore(group);
      if (group.dropped) continue;
      found.push(group.score);
      if (found.size() > limit) found.pop();
    }
  }

  const IndexData& m_index;
  const MatchTarget& m_target;
  const QueryAnalysis& m_query;
  const RhymeOptions& m_options;
  std::string_view m_query_consonants;
  SoundModel m_model;
  bool m_from_end;
  bool m_n_morae;
  int m_last_word;
};

// Puts the first `shown` groups in their order, best first (see RankWords), as if the whole
// were sorted: the rest stay in no particular order.
void OrderShown(std::vector<Group>& groups, std::size_t shown, const IndexData& index,
                const MatchTarget& target, const QueryAnalysis& query) {
  // Soft: full tail (--tail N), score before rounding, weight, cost, closeness of the mora
  // count; strict: matching morae, weight, cost, closeness. Then (below) collation, then
  // dictionary order.
  for (Group& group : groups)
    group.in_order = ScoreInOrder(group.score, WeightOf(group.weight), group.inflecting);
  const int query_morae = query.MoraCount();
  const auto closeness = [&](const Group& g) {
    return std::abs(static_cast<int>(index.keys->keys[g.key].size()) - query_morae);
  };
  const auto primary = [&](const Group& a, const Group& b) {
    if (target.soft) {
      return std::tuple(!a.full_tail, -a.in_order, -static_cast<std::int64_t>(a.weight), a.cost,
                        closeness(a)) < std::tuple(!b.full_tail, -b.in_order,
                                                   -static_cast<std::int64_t>(b.weight), b.cost,
                                                   closeness(b));
    }
    return std::tuple(-a.agreement.matching, -static_cast<std::int64_t>(a.weight), a.cost,
                      closeness(a)) < std::tuple(-b.agreement.matching,
                                                 -static_cast<std::int64_t>(b.weight), b.cost,
                                                 closeness(b));
  };
  const auto before = [&](const Group& a, const Group& b) {
    if (primary(a, b)) return true;
    if (primary(b, a)) return false;
    return a.first_line < b.first_line;
  };
  // Only the shown groups need their order, and those after them that tie with the last
  // shown on the cheap criteria (the collation below decides which of a tie are shown): as
  // if the whole were sorted, at a fraction of the moves for a query with thousands.
  const auto shown_end = groups.begin() + static_cast<std::ptrdiff_t>(shown);
  std::partial_sort(groups.begin(), shown_end, groups.end(), before);
  if (shown > 0 && shown < groups.size()) {
    const Group& last = groups[shown - 1];
    const auto tied_end =
        std::partition(shown_end, groups.end(), [&](const Group& g) { return !primary(last, g); });
    std::sort(shown_end, tied_end, before);
  }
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
}

// The lines of each of the first `shown` groups, from the group each line read went to;
// `made`: how many groups the grouping made (their ids are below it).
std::vector<std::vector<LineView>> LinesOfShown(const IndexData& index,
                                                const std::vector<MatchedKey>& matched,
                                                std::span<const Candidate> candidates,
                                                const Grouping& grouping, std::size_t made,
                                                std::size_t shown) {
  const std::vector<Group>& groups = grouping.groups;
  std::vector<std::uint32_t> shown_at(made, Grouping::kNone);
  for (std::size_t g = 0; g < shown; ++g) shown_at[groups[g].id] = static_cast<std::uint32_t>(g);
  std::vector<std::vector<LineView>> lines_of(shown);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const std::uint32_t group = grouping.group_of_line[c];
    if (group != Grouping::kNone && shown_at[group] != Grouping::kNone) {
      const Candidate& candidate = candidates[c];
      lines_of[shown_at[group]].push_back(
          index.MemberAt(matched[candidate.matched].first, candidate.member));
    }
  }
  return lines_of;
}

// The result of a shown group: its reading, key and score, its surfaces commonest first.
RhymeResult ResultOf(const Group& group, std::vector<LineView>& lines, const KeyTable& full) {
  SortCommonestFirst(lines);
  RhymeResult result;
  result.reading = search::ToHiragana(group.reading);
  result.key = full.keys[group.key];
  result.mora_count = static_cast<int>(result.key.size());
  result.matching = group.agreement.matching;
  for (const LineView& line : lines) {
    const std::u16string_view surface = line.Surface();
    if (std::find(result.surfaces.begin(), result.surfaces.end(), surface) ==
        result.surfaces.end()) {
      result.surfaces.emplace_back(surface);
    }
  }
  result.cost = CostOf(group.cost);
  result.score = group.score;
  return result;
}

}  // namespace

RhymeAnswer RankWords(const IndexData& index, const MatchTarget& target, const QueryAnalysis& query,
                      const RhymeOptions& options) {
  const std::string query_consonants = QueryConsonants(query, options);
  const std::vector<MatchedKey> matched = MatchedKeys(index, target, options, query_consonants);
  const std::vector<Candidate> candidates = CandidatesOf(index, matched, options);
  const OwnWords own(query);
  Grouping grouping = GroupLines(Grouper{index, target, options, matched, own}, candidates);
  std::vector<Group>& groups = grouping.groups;
  const std::size_t made = groups.size();
  std::erase_if(groups, [](const Group& group) { return group.self; });
  Scorer(index, target, query, options, query_consonants).ScoreAll(groups);
  const std::size_t shown =
      options.limit == 0 ? groups.size() : std::min(options.limit, groups.size());
  OrderShown(groups, shown, index, target, query);
  std::vector<std::vector<LineView>> lines_of =
      LinesOfShown(index, matched, candidates, grouping, made, shown);

  RhymeAnswer answer;
  answer.total = groups.size();
  answer.results.reserve(shown);
  for (std::size_t g = 0; g < shown; ++g)
    answer.results.push_back(ResultOf(groups[g], lines_of[g], *index.keys));
  return answer;
}

}  // namespace tovanel::rhyme::detail
