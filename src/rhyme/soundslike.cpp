/*
 * Scores how alike two Japanese sound texts are by edit distance over morae, where a cost of 100
 * stands for one whole mora. Katakana, or a bare vowel key, is first turned into SoundMora items,
 * and PairCost and GapCost price each pairing or omission of them. Align keeps the whole table to
 * recover the steps, while SoundsLikeScorer finds only the cost and gives up early once a bound is
 * passed. WordList::Parse groups a text list by sound, and Rank runs one scorer over its rows,
 * aligning only the rows it returns. A scorer reuses its row buffers between calls, so one scorer
 * must not serve two threads at once.
 */
#include "rhyme/soundslike.h"

#include "rhyme/indexdata.h"
#include "rhyme/morawalker.h"
#include "rhyme/query.h"

#include "dictionary/encoding.h"
#include "dictionary/fileio.h"
#include "search/collation.h"
#include "search/kana.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <unordered_map>

namespace tovanel::rhyme {

namespace {

using dictionary::Utf16ToUtf8;

// Costs are in hundredths of a mora, and their relations matter more than their sizes. Pairing ん
// with a full mora (70) must stay below leaving both out (35 + 100 = 135), and pairing two soft
// morae (25) below leaving both out (70), or alignments would fall apart into gaps.
constexpr int kMora = 100;
constexpr int kSoftGap = 35;
constexpr int kSoftAgainstSoft = 25;
constexpr int kSoftAgainstMora = 70;
constexpr int kWrittenVowel = 20;
constexpr int kNearConsonant = 15;
constexpr int kBareAgainstConsonant = 30;
constexpr int kOtherPlace = 20;
constexpr int kOtherManner = 20;
constexpr int kOtherVoicing = 10;
// Place, manner and voicing add up to exactly 50 at present, so the cap starts to matter only if
// one of those weights is raised.
constexpr int kMostConsonant = 50;
constexpr int kPalatal = 10;
// A step of a mora against a mora from this cost on is far (Align).
constexpr int kNearestFar = 26;

using C = Consonant;

// Values of both enums are only compared for equality; their order carries no distance.
enum Place : std::uint8_t { kLips, kTip, kPalate, kVelum, kThroat, kNoPlace };
enum Manner : std::uint8_t { kStop, kFricative, kAffricate, kNasal, kFlap, kGlide, kNoManner };

struct Features {
  Place place;
  Manner manner;
  bool voiced;
};

// The default serves the consonants without a place or manner: bare, unknown, ん and っ.
// ConsonantCostByRule settles bare and unknown before it asks for features.
Features FeaturesOf(Consonant c) {
  switch (c) {
    case C::kK:
      return {kVelum, kStop, false};
    case C::kG:
      return {kVelum, kStop, true};
    case C::kS:
      return {kTip, kFricative, false};
    case C::kSh:
      return {kPalate, kFricative, false};
    case C::kZ:
      return {kTip, kFricative, true};
    case C::kJ:
      return {kPalate, kFricative, true};
    case C::kT:
      return {kTip, kStop, false};
    case C::kCh:
      return {kPalate, kAffricate, false};
    case C::kTs:
      return {kTip, kAffricate, false};
    case C::kD:
      return {kTip, kStop, true};
    case C::kN:
      return {kTip, kNasal, true};
    case C::kH:
      return {kThroat, kFricative, false};
    case C::kHy:
      return {kPalate, kFricative, false};
    case C::kF:
      return {kLips, kFricative, false};
    case C::kB:
      return {kLips, kStop, true};
    case C::kP:
      return {kLips, kStop, false};
    case C::kM:
      return {kLips, kNasal, true};
    case C::kY:
      return {kPalate, kGlide, true};
    case C::kR:
      return {kTip, kFlap, true};
    case C::kW:
      return {kLips, kGlide, true};
    case C::kV:
      return {kLips, kFricative, true};
    default:
      return {kNoPlace, kNoManner, true};
  }
}

// Pairs heard as closer than their features say: m and n differ in place only, which would cost
// 20, and ch and t in place and manner, 40, yet both cost 15. A pair that differs in voicing
// alone, such as k and g, has no place here, because its 10 is already lower. The lookup works in
// either order.
bool Near(Consonant a, Consonant b) {
  constexpr std::pair<Consonant, Consonant> kNear[] = {
      {C::kM, C::kN},  {C::kR, C::kN},  {C::kR, C::kD},  {C::kT, C::kS},   {C::kS, C::kSh},
      {C::kTs, C::kS}, {C::kTs, C::kT}, {C::kCh, C::kT}, {C::kCh, C::kSh}, {C::kZ, C::kJ},
      {C::kH, C::kF},  {C::kH, C::kHy}, {C::kM, C::kB},  {C::kB, C::kW}};
  for (const auto& [x, y] : kNear) {
    if ((a == x && b == y) || (a == y && b == x)) return true;
  }
  return false;
}

// The consonant of every katakana letter ァ..ヺ, in code point order.
constexpr std::array<Consonant, detail::kLastKatakana - detail::kFirstKatakana + 1>
    kKatakanaConsonants = {
        C::kBare, C::kBare, C::kBare, C::kBare, C::kBare,  C::kBare,  C::kBare, C::kBare,  // ァ..エ
        C::kBare, C::kBare,                                                                // ォオ
        C::kK,    C::kG,    C::kK,    C::kG,    C::kK,     C::kG,     C::kK,    C::kG,  // カ..ケ
        C::kK,    C::kG,                                                                // ゲ
        C::kS,    C::kZ,    C::kSh,   C::kJ,    C::kS,     C::kZ,     C::kS,    C::kZ,  // サ..セ
        C::kS,    C::kZ,                                                                // ゼ
        C::kT,    C::kD,    C::kCh,   C::kJ,    C::kMoraQ, C::kTs,    C::kZ,    C::kT,  // タ..テ
        C::kD,    C::kT,    C::kD,                                                      // デトド
        C::kN,    C::kN,    C::kN,    C::kN,    C::kN,                                  // ナ..ノ
        C::kH,    C::kB,    C::kP,    C::kHy,   C::kB,     C::kP,     C::kF,    C::kB,  // ハ..フ
        C::kP,    C::kH,    C::kB,    C::kP,    C::kH,     C::kB,     C::kP,            // ..ポ
        C::kM,    C::kM,    C::kM,    C::kM,    C::kM,                                  // マ..モ
        C::kY,    C::kY,    C::kY,    C::kY,    C::kY,     C::kY,                       // ャ..ヨ
        C::kR,    C::kR,    C::kR,    C::kR,    C::kR,                                  // ラ..ロ
        C::kW,    C::kW,    C::kBare, C::kBare, C::kBare,  C::kMoraN, C::kV,    C::kK,  // ..ヵ
        C::kK,    C::kV,    C::kV,    C::kV,    C::kV};                                 // ..ヺ

// Small vowels and ー count too, since each can be the second half of a long vowel.
bool IsBareVowelKana(char16_t c) {
  return c == u'ア' || c == u'イ' || c == u'ウ' || c == u'エ' || c == u'オ' || c == u'ァ' ||
         c == u'ィ' || c == u'ゥ' || c == u'ェ' || c == u'ォ' || c == detail::kLongMark;
}

// Builds SoundMora items from the mora walk.
class SoundSink {
 public:
  // Keeps a reference to the caller's vector, which must outlive the sink. The walk calls Start
  // for the first kana of a mora and Join for a small kana that belongs to it, so Join relies on a
  // mora being there already.
  explicit SoundSink(std::vector<SoundMora>& out) : m_out(out) {}
  void Start(char16_t c, char letter) {
    SoundMora mora;
    // No vowel is set for ん and っ, and later code recognises them by a vowel of 0. It also means
    // that a bare vowel straight after ん finds nothing to lengthen and stays a full mora.
    if (letter == 'N' || letter == 'Q') {
      mora.consonant = letter == 'N' ? C::kMoraN : C::kMoraQ;
      mora.soft = true;
      m_out.push_back(mora);
      m_first = c;
      return;
    }
    // ー lies beyond ヺ, the table's last letter, so it must be caught before the table is indexed.
    mora.consonant =
        c == detail::kLongMark ? C::kBare : kKatakanaConsonants[c - detail::kFirstKatakana];
    mora.vowel = letter;
    // The written vowel comes from the kana itself and may differ from the spoken one: イ in セイ can
    // have vowel e and written i. PairCost uses this to let it meet either vowel cheaply.
    mora.written = c == detail::kLongMark ? letter : detail::LetterOfKatakana(c);
    // The second half of a long vowel: a bare vowel after a mora of its own vowel (the walk
    // gives エイ's イ the vowel e); オウ is said as a long o.
    const char before = m_out.empty() ? 0 : m_out.back().vowel;
    if (IsBareVowelKana(c) && before != 0) {
      if (letter == before) {
        mora.soft = true;
      } else if (before == 'o' && letter == 'u') {
        // In コウ the ウ becomes soft with vowel o but keeps its written u, so it matches the second
        // half of コオ at no cost and a plain u for 20 plus the consonants. This applies under
        // either sound model.
        mora.soft = true;
        mora.vowel = 'o';
      }
    }
    m_out.push_back(mora);
    m_first = c;
  }
  void Join(char16_t c, char letter) {
    SoundMora& mora = m_out.back();
    // The small kana decides the vowel, so whatever Start concluded from the first kana is undone.
    // In オウィ the ウ was first taken as a long o; joined by ィ it becomes a full mora wi.
    mora.vowel = mora.written = letter;
    mora.soft = false;
    // Kept apart from the consonant so that it costs a little by itself: シャ against サ is 15 for sh
    // and s plus 10 for the glide, 25 in all.
    if (c == u'ャ' || c == u'ュ' || c == u'ョ') {
      mora.palatal = true;
    } else if (mora.consonant == C::kBare) {
      // ウィ, ウォ are said with a w; イェ with a y.
      if (m_first == u'ウ') mora.consonant = C::kW;
      if (m_first == u'イ') mora.consonant = C::kY;
    }
  }

 private:
  std::vector<SoundMora>& m_out;
  // The first kana of the current mora; kBare alone would not tell ウ from イ when a small vowel
  // joins.
  char16_t m_first = 0;
};

}  // namespace

// Clears the vector but keeps its storage, so a caller can reuse one buffer for many words. When
// it returns false, the vector may still hold the morae read before the walk failed and should not
// be used.
bool SoundMoraeInto(std::u16string_view katakana, std::vector<SoundMora>& out, SoundModel model) {
  out.clear();
  SoundSink sink(out);
  return detail::WalkKatakana(katakana, sink, model == SoundModel::kSpoken);
}

std::optional<std::vector<SoundMora>> SoundMoraeOf(std::u16string_view katakana, SoundModel model) {
  std::vector<SoundMora> morae;
  if (!SoundMoraeInto(katakana, morae, model)) return std::nullopt;
  return morae;
}

// A key tells only vowels, ん and っ, so consonants are unknown and cost nothing against others. A
// repeated vowel is taken as a long one: in "aa" the second a is soft, but in "aNa" it is not, as
// N has no vowel.
std::vector<SoundMora> SoundMoraeOfKey(std::string_view key) {
  std::vector<SoundMora> morae;
  for (const char letter : key) {
    SoundMora mora;
    if (letter == 'N' || letter == 'Q') {
      mora.consonant = letter == 'N' ? C::kMoraN : C::kMoraQ;
      mora.soft = true;
    } else {
      mora.consonant = C::kUnknown;
      mora.vowel = mora.written = letter;
      mora.soft = !morae.empty() && morae.back().vowel == letter;
    }
    morae.push_back(mora);
  }
  return morae;
}

namespace {

// The order of the tests matters: unknown must come before bare so that it stays free against a
// bare vowel too, and near pairs must come before the feature sum that they undercut. By features,
// k against g costs 10, p against m 30, and k against m the full 50.
int ConsonantCostByRule(Consonant a, Consonant b) {
  if (a == b || a == C::kUnknown || b == C::kUnknown) return 0;
  if (Near(a, b)) return kNearConsonant;
  if (a == C::kBare || b == C::kBare) return kBareAgainstConsonant;
  const Features x = FeaturesOf(a);
  const Features y = FeaturesOf(b);
  const int cost = (x.place != y.place ? kOtherPlace : 0) +
                   (x.manner != y.manner ? kOtherManner : 0) +
                   (x.voiced != y.voiced ? kOtherVoicing : 0);
  return std::min(cost, kMostConsonant);
}

// The table is sized by kMoraQ, so a consonant given a higher value in the enum would be indexed
// past its end.
constexpr std::size_t kConsonants = static_cast<std::size_t>(C::kMoraQ) + 1;

// The rule above for every pair, worked out once: the ranking asks it millions of times.
const std::array<std::array<std::uint8_t, kConsonants>, kConsonants>& ConsonantTable() {
  static const auto table = [] {
    std::array<std::array<std::uint8_t, kConsonants>, kConsonants> out{};
    for (std::size_t a = 0; a < kConsonants; ++a) {
      for (std::size_t b = 0; b < kConsonants; ++b) {
        // A byte is enough because no pair costs more than kMostConsonant.
        out[a][b] = static_cast<std::uint8_t>(
            ConsonantCostByRule(static_cast<Consonant>(a), static_cast<Consonant>(b)));
      }
    }
    return out;
  }();
  return table;
}

using ConsonantCosts = std::array<std::array<std::uint8_t, kConsonants>, kConsonants>;

// Morae without a vowel are settled before the consonant table is asked, because the feature rule
// sees no difference between ん and っ. Two morae with vowels add up vowel, consonant and glide: the
// イ of セイ against ジ costs 20 for the written i and 30 for bare against j, 50 together.
inline int PairCost(const ConsonantCosts& consonants, const SoundMora& a, const SoundMora& b) {
  const bool a_vowel = a.vowel != 0;
  const bool b_vowel = b.vowel != 0;
  if (!a_vowel || !b_vowel) {
    if (!a_vowel && !b_vowel) return a.consonant == b.consonant ? 0 : kSoftAgainstSoft;
    // ん or っ against the second half of a long vowel: soft morae of two kinds fill one beat.
    return (a.soft && b.soft) ? kSoftAgainstSoft : kSoftAgainstMora;
  }
  int cost = 0;
  if (a.vowel != b.vowel) {
    cost += (a.written == b.vowel || b.written == a.vowel) ? kWrittenVowel : kMora;
  }
  cost += consonants[static_cast<std::size_t>(a.consonant)][static_cast<std::size_t>(b.consonant)];
  if (a.palatal != b.palatal) cost += kPalatal;
  return cost;
}

}  // namespace

int ConsonantCost(Consonant a, Consonant b) {
  return ConsonantTable()[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

int MoraCost(const SoundMora& a, const SoundMora& b) { return PairCost(ConsonantTable(), a, b); }

// Leaving out ん, っ or half of a long vowel changes the rhythm less than losing a full mora, hence
// 35 and not 100.
int GapCost(const SoundMora& mora) { return mora.soft ? kSoftGap : kMora; }

// Cell (i, j) holds the least cost of matching the query from mora i on with the word from mora j
// on, so (0, 0) is the total. For イッシュン against ジブン it is 125: イ ~ ジ 30, ッ left out 35, シュ ~ ブ 60
// (consonants 50, glide 10), ン ~ ン 0.
Alignment Align(const std::vector<SoundMora>& query, const std::vector<SoundMora>& word) {
  const std::size_t n = query.size();
  const std::size_t m = word.size();
  std::vector<int> cost((n + 1) * (m + 1));
  const auto at = [&](std::size_t i, std::size_t j) -> int& { return cost[i * (m + 1) + j]; };
  // Filled from the ends back, so the steps read forwards take the first best choice.
  at(n, m) = 0;
  for (std::size_t i = n; i-- > 0;) at(i, m) = at(i + 1, m) + GapCost(query[i]);
  for (std::size_t j = m; j-- > 0;) at(n, j) = at(n, j + 1) + GapCost(word[j]);
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = std::min({at(i + 1, j + 1) + MoraCost(query[i], word[j]),
                           at(i + 1, j) + GapCost(query[i]), at(i, j + 1) + GapCost(word[j])});
    }
  }
  Alignment alignment;
  alignment.cost = at(0, 0);
  std::size_t i = 0;
  std::size_t j = 0;
  // Replays the table by asking which move explains each cell's value. On a tie a pair wins over a
  // gap, and a query mora left out wins over an added word mora. The last branch needs no test,
  // since every cell was the least of these three moves, or of the one gap possible at an edge.
  while (i < n || j < m) {
    if (i < n && j < m && at(i, j) == at(i + 1, j + 1) + MoraCost(query[i], word[j])) {
      const int step = MoraCost(query[i], word[j]);
      // Near reaches up to 25, which takes in ん against っ and シャ against サ; a bare vowel against a
      // consonant, at 30, is already far. A step of 0 need not mean identical morae, as an unknown
      // consonant also costs nothing.
      const AlignmentStep::Kind kind = step == 0                 ? AlignmentStep::kSame
                                       : step <= kNearestFar - 1 ? AlignmentStep::kNear
                                                                 : AlignmentStep::kFar;
      alignment.steps.push_back({kind, static_cast<int>(i), static_cast<int>(j), step});
      ++i;
      ++j;
    } else if (i < n && at(i, j) == at(i + 1, j) + GapCost(query[i])) {
      alignment.steps.push_back(
          {AlignmentStep::kDeleted, static_cast<int>(i), -1, GapCost(query[i])});
      ++i;
    } else {
      alignment.steps.push_back(
          {AlignmentStep::kInserted, -1, static_cast<int>(j), GapCost(word[j])});
      ++j;
    }
  }
  return alignment;
}

SoundsLikeScorer::SoundsLikeScorer(std::vector<SoundMora> query) : m_query(std::move(query)) {}

// Gives the same total as Align but walks forwards with two rows in place of a full table. A
// result up to the bound is exact; one above it may be only a lower limit of the real cost, so it
// can serve to reject a word but not to score it.
int SoundsLikeScorer::Cost(const std::vector<SoundMora>& word, int bound) {
  const std::size_t n = m_query.size();
  const std::size_t m = word.size();
  // Every mora one side has more costs a soft mora's gap at least.
  const int least_gaps = std::abs(static_cast<int>(m) - static_cast<int>(n)) * kSoftGap;
  // With 3 morae against 6 at least three gaps are needed, 105, so a bound of 100 rejects the word
  // before any row is worked out.
  if (least_gaps > bound) return least_gaps;
  // Each row is at least its least cell: once a whole row exceeds the bound, so does the end.
  const ConsonantCosts& consonants = ConsonantTable();
  m_row.resize(m + 1);
  m_next.resize(m + 1);
  m_gaps.resize(m);
  m_row[0] = 0;
  for (std::size_t j = 0; j < m; ++j) {
    m_gaps[j] = GapCost(word[j]);
    m_row[j + 1] = m_row[j] + m_gaps[j];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const SoundMora& q = m_query[i];
    const int gap = GapCost(q);
    m_next[0] = m_row[0] + gap;
    int least = m_next[0];
    for (std::size_t j = 0; j < m; ++j) {
      const int cell = std::min(
          {m_row[j] + PairCost(consonants, q, word[j]), m_row[j + 1] + gap, m_next[j] + m_gaps[j]});
      m_next[j + 1] = cell;
      least = std::min(least, cell);
    }
    if (least > bound) return least;
    // After the swap m_row is the last finished row, which the return reads. With an empty query
    // the loop never runs and the result is the sum of the word's gaps.
    std::swap(m_row, m_next);
  }
  return m_row[m];
}

// Estimates Cost from a word's key alone. Consonants and glides count nothing, and where a letter
// can be read in two ways the cheaper reading is taken. As in Cost, a result above the bound may
// come from a row before the last.
int SoundsLikeScorer::KeyBound(std::string_view key, int bound) {
  // What a key tells of each of its morae: its vowel, and whether it could be soft (ん, っ,
  // a vowel after its own, u after o); a mora that could be soft may be a long vowel's second
  // half with another written vowel, so a vowel against it costs at least kWrittenVowel.
  // The table is walked a key letter a row, and the rows of the letters this key shares with
  // the last one asked are kept: keys asked in sorted order share most of theirs.
  const std::size_t n = m_query.size();
  const std::size_t m = key.size();
  const int least_gaps = std::abs(static_cast<int>(m) - static_cast<int>(n)) * kSoftGap;
  if (least_gaps > bound) return least_gaps;
  const std::size_t width = n + 1;
  // Row 0, before any key letter, is the cost of leaving out the query's morae. It depends on the
  // query only, so it is built once and kept for every later key.
  if (m_key_rows == 0) {
    m_key_cells.assign(width, 0);
    m_key_least.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) m_key_cells[i + 1] = m_key_cells[i] + GapCost(m_query[i]);
    m_key_rows = 1;
    m_key.clear();
  }
  std::size_t common = 0;
  // After an early return m_key holds the whole key although fewer rows were filled, so
  // m_key_rows, not the key's length, limits what may be reused. Rows do not depend on the bound,
  // so they stay valid when the next call brings another one.
  while (common < m && common < m_key.size() && common + 1 < m_key_rows &&
         key[common] == m_key[common]) {
    ++common;
  }
  m_key.assign(key);
  m_key_rows = common + 1;
  // Rows only grow along a key: a row whose least cell exceeds the bound ends the walk.
  if (m_key_least[common] > bound) return m_key_least[common];
  // Growing here, before the loop takes pointers into the cells, keeps those pointers valid. The
  // width is fixed by the query, so the rows already filled keep their places.
  if (m_key_cells.size() < (m + 1) * width) {
    m_key_cells.resize((m + 1) * width);
    m_key_least.resize(m + 1);
  }
  for (std::size_t j = common; j < m; ++j) {
    const char letter = key[j];
    const bool nq = letter == 'N' || letter == 'Q';
    // The u in "ou" may be a long o or a real u, as in コク. The key cannot tell, so below it
    // matches a query vowel of either o or u for nothing.
    const bool after_o = j > 0 && key[j - 1] == 'o' && letter == 'u';
    const bool soft = nq || (j > 0 && key[j - 1] == letter) || after_o;
    const int gap = soft ? kSoftGap : kMora;
    const int* row = &m_key_cells[j * width];
    int* next = &m_key_cells[(j + 1) * width];
    next[0] = row[0] + gap;
    int least = next[0];
    for (std::size_t i = 0; i < n; ++i) {
      const SoundMora& q = m_query[i];
      int pair = 0;
      if (q.vowel == 0 || nq) {
        if (q.vowel == 0 && nq) {
          pair = (q.consonant == C::kMoraN) == (letter == 'N') ? 0 : kSoftAgainstSoft;
        } else {
          pair = (q.soft && soft) ? kSoftAgainstSoft : kSoftAgainstMora;
        }
      } else if (q.vowel != letter && !(after_o && q.vowel == 'o')) {
        // A query e against the second i of "ii" costs 20, not 100, because that i may be soft.
        pair = (soft || q.soft || q.written == letter) ? kWrittenVowel : kMora;
      }
      const int cell = std::min({row[i] + pair, row[i + 1] + gap, next[i] + GapCost(q)});
      next[i + 1] = cell;
      least = std::min(least, cell);
    }
    m_key_least[j + 1] = least;
    // Updated row by row, so that the return below leaves the cache describing just the rows that
    // were filled.
    m_key_rows = j + 2;
    if (least > bound) return least;
  }
  return m_key_cells[m * width + n];
}

// Takes the mean cost per query mora, rounded to the nearest point, from 100: a cost of 125 over 4
// morae gives 100 - 31 = 69. There is no floor, so a cost of 300 over 2 morae gives -50. An empty
// query scores 0, which also avoids dividing by zero.
int SoundsLikeScore(int cost, int query_morae) {
  if (query_morae <= 0) return 0;
  return 100 - (cost + query_morae / 2) / query_morae;
}

namespace {

// An empty text is not kana, and one other character, even a space inside the line, is enough to
// send the word to ReadSound.
bool IsKanaText(std::u16string_view text) {
  for (const char16_t c : text) {
    const bool hiragana = c >= u'ぁ' && c <= u'ゖ';
    if (!hiragana && !detail::IsKatakanaLetter(c) && c != detail::kLongMark) return false;
  }
  return !text.empty();
}

// Stripping \r lets files with Windows line ends through, and U+FEFF a byte order mark at the
// start. The result is a view into the given line and lives no longer than it.
std::u16string_view TrimmedLine(std::u16string_view line) {
  constexpr std::u16string_view kSpace = u" \t\r\u3000\uFEFF";
  const std::size_t first = line.find_first_not_of(kSpace);
  if (first == std::u16string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

// Counts pairs of the cheapest alignment whose vowels agree, whatever their consonants; ん and っ
// count only against themselves. イッシュン against ジブン gives 3: i, u and ン. Gaps carry -1 on one side
// and must be skipped before indexing.
int MatchingVowels(const std::vector<SoundMora>& query, const std::vector<SoundMora>& word) {
  int matching = 0;
  for (const AlignmentStep& step : Align(query, word).steps) {
    if (step.query < 0 || step.word < 0) continue;
    const SoundMora& q = query[step.query];
    const SoundMora& w = word[step.word];
    if (q.vowel == w.vowel && (q.vowel != 0 || q.consonant == w.consonant)) {
      ++matching;
    }
  }
  return matching;
}

WordList WordList::Parse(std::string_view utf8, const std::string& name, SoundModel model,
                         const std::string& mecab_dictionary_folder) {
  WordList list;
  // Maps each sound to its index in m_rows, so that words said alike share one row: はし and ハシ
  // become one row with two surfaces.
  std::unordered_map<std::u16string, std::size_t> row_of_sound;
  std::size_t number = 0;
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    const std::string_view bytes = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    // Blank lines and # lines are counted as well, so the number in an error is the line's place
    // in the file.
    ++number;
    const auto fail = [&](const std::string& why) -> void {
      throw RhymeError(name + ":" + std::to_string(number) + ": " + why);
    };
    const std::u16string decoded = dictionary::Utf8ToUtf16(bytes);
    // The decoder puts U+FFFD for every ill-formed sequence; a list has no use for it either.
    if (decoded.find(u'\uFFFD') != std::u16string::npos) fail("the line is not UTF-8 text");
    const std::u16string_view word = TrimmedLine(decoded);
    if (word.empty() || word.front() == u'#') continue;
    std::u16string sound;
    if (IsKanaText(word)) {
      sound = search::ToKatakana(word);
    } else {
      try {
        // An error from the reading is thrown again through fail, so that it names the list and
        // the line.
        sound = ReadSound(word, mecab_dictionary_folder);
      } catch (const RhymeError& error) {
        fail(error.what());
      }
    }
    std::optional<std::vector<SoundMora>> morae = SoundMoraeOf(sound, model);
    std::optional<std::string> key = SoundKey(sound, model);
    if (!morae || !key || morae->empty()) {
      // (Appended, not "\"" + ...: GCC 12 warns falsely of overlapping copies there.)
      std::string why(1, '"');
      why += Utf16ToUtf8(word);
      why += "\" has no sound (a ー with no vowel before it)";
      fail(why);
    }
    // The size passed is the index the new row will get, which holds only because the row is
    // pushed straight afterwards. For a known sound the map is unchanged and the new key and morae
    // are dropped.
    const auto [found, added] = row_of_sound.try_emplace(sound, list.m_rows.size());
    if (added) {
      list.m_rows.push_back(Row{sound, *std::move(key), *std::move(morae), {}});
    }
    std::vector<std::u16string>& surfaces = list.m_rows[found->second].surfaces;
    // A word listed twice with one sound is kept once; the surfaces stay in list order.
    if (std::find(surfaces.begin(), surfaces.end(), word) == surfaces.end()) {
      surfaces.emplace_back(word);
    }
  }
  return list;
}

// A failure to read the file is turned into a RhymeError, so callers meet one error type for both
// reading and parsing. The MeCab folder is left at Parse's default.
WordList WordList::Read(const std::string& path, SoundModel model) {
  std::string bytes;
  try {
    bytes = dictionary::ReadFileBytes(path);
  } catch (const Error& error) {
    throw RhymeError(std::string("the word list cannot be read: ") + error.what());
  }
  return Parse(bytes, path, model);
}

RhymeAnswer WordList::Rank(const QueryAnalysis& query, const RhymeOptions& options) const {
  // This model shapes only the query; the rows keep the one given to Parse. The two should be the
  // same, or エイ is treated differently on each side.
  const SoundModel model = options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
  SoundsLikeScorer scorer(QuerySoundMorae(query, model));
  const int query_morae = static_cast<int>(scorer.Query().size());
  // The order of the members is the ranking: lower cost, then the length nearest the query's, then
  // the earlier row. As rows are unique there are no ties, and the result is the same on every
  // run.
  struct Ranked {
    int cost;
    int closeness;
    std::size_t row;
    auto operator<=>(const Ranked&) const = default;
  };
  // The best `limit` so far in a heap, the worst on top: its cost bounds every later word.
  std::vector<Ranked> best;
  std::size_t total = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const Row& row = m_rows[r];
    const int morae = static_cast<int>(row.morae.size());
    if (!detail::WithinMoraRange(morae, options)) continue;
    // Counts every row within the mora range, including those the limit later leaves out.
    ++total;
    // A limit of 0 means no limit: the heap is never full and each word is costed without a bound.
    const bool full = options.limit != 0 && best.size() == options.limit;
    // A word that only ties the worst kept cost is still costed exactly, so closeness can decide;
    // one above it may get an inexact cost, but it loses the comparison below either way.
    const int cost = scorer.Cost(row.morae, full ? best.front().cost : SoundsLikeScorer::kNoBound);
    const Ranked ranked{cost, std::abs(morae - query_morae), r};
    if (!full) {
      best.push_back(ranked);
      std::push_heap(best.begin(), best.end());
    } else if (ranked < best.front()) {
      // pop_heap moves the worst entry to the back, where the better one overwrites it before
      // being pushed into place.
      std::pop_heap(best.begin(), best.end());
      best.back() = ranked;
      std::push_heap(best.begin(), best.end());
    }
  }
  std::sort_heap(best.begin(), best.end());
  RhymeAnswer answer;
  answer.total = total;
  answer.results.reserve(best.size());
  for (const Ranked& ranked : best) {
    const Row& row = m_rows[ranked.row];
    RhymeResult result;
    result.reading = search::ToHiragana(row.sound);
    result.key = row.key;
    result.mora_count = static_cast<int>(row.morae.size());
    // MatchingVowels fills a whole alignment table, so it is run only for the rows that made the
    // final list.
    result.matching = MatchingVowels(scorer.Query(), row.morae);
    result.surfaces = row.surfaces;
    result.score = SoundsLikeScore(ranked.cost, query_morae);
    answer.results.push_back(std::move(result));
  }
  return answer;
}

std::vector<SoundMora> QuerySoundMorae(const QueryAnalysis& query, SoundModel model) {
  // A query without tokens has only its key, so its consonants stay unknown and only vowels, ん, っ
  // and length count.
  if (query.tokens.empty()) return SoundMoraeOfKey(query.key);
  std::u16string sound;
  // The pronunciations are joined before the walk, so a vowel that opens one token can lengthen
  // the end of the token before. If the joined text has no sound, the key is used instead.
  for (const Token& token : query.tokens) sound += token.pronunciation;
  std::optional<std::vector<SoundMora>> morae = SoundMoraeOf(sound, model);
  return morae ? *std::move(morae) : SoundMoraeOfKey(query.key);
}

}  // namespace tovanel::rhyme
