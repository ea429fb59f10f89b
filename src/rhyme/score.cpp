#include "rhyme/score.h"

#include "rhyme/morawalker.h"

#include <algorithm>
#include <cstdint>

namespace tovanel::rhyme {

namespace {

constexpr int kPerMora = 20;
// Past the last three morae the ear hears less: further agreement within the query's last
// word counts a little, and none reaching into the words before it.
constexpr int kFullMorae = 3;
constexpr int kPerFurtherMora = 5;
constexpr int kPerSkip = 8;
constexpr int kPerConsonant = 2;
// Consonants made at one place (ラ ~ タ, ザ ~ サ) are heard as near: half as much.
constexpr int kPerNearConsonant = 1;
// The last mora heard in full (ラ ~ ラ, not ラ ~ ナ) is what the ear takes for a rhyme most.
constexpr int kEndPoints = 2;
constexpr int kDependent = 10;
constexpr int kInflecting = 4;
constexpr int kPerLongerMora = 4;
constexpr int kSameClass = 10;
constexpr long kWeightFloor = -900;
constexpr long kWeightPerPoint = 20;
constexpr int kMostPoints = 50;

// Longer keys are compared this far: agreement beyond it changes no order that matters.
constexpr std::size_t kLongest = 24;

// A mora that speech may drop or hold: ん, っ, or a vowel in a run of the same vowel (a long
// vowel: either half may stand alone).
bool IsSoft(std::string_view key, std::size_t at) {
  const char letter = key[at];
  if (letter == 'N' || letter == 'Q') return true;
  return (at > 0 && key[at - 1] == letter) || (at + 1 < key.size() && key[at + 1] == letter);
}

// Whether the e at `at` of a key in walking order is the second half of a long e (エイ, エー):
// the e before it in the word comes after it in a walk from the end.
bool IsLongESecondHalf(std::string_view walked, std::size_t at, bool from_end) {
  if (walked[at] != 'e') return false;
  return from_end ? at + 1 < walked.size() && walked[at + 1] == 'e'
                  : at > 0 && walked[at - 1] == 'e';
}

// How far into `side` (in walking order) a walk against `other` letters needs filling: it
// steps on in one side alone only over a soft mora of it, so where it has passed `other`
// letters of the side that are not soft, the other side is used up and stopping is best.
// The last letter filled is then not soft: the letter after it, which IsSoft and
// IsLongESecondHalf would look at, changes nothing.
std::size_t WalkReach(std::string_view side, std::size_t other) {
  std::size_t at = 0;
  for (std::size_t hard = 0; at < side.size() && hard < other; ++at) {
    if (!IsSoft(side, at)) ++hard;
  }
  return at;
}

// The agreement's part of the score: 20 × first + 5 × further (score.h); without a query
// word to weigh by (`last_word` 0, as for a pair of words) 20 every matching mora.
int MatchingPoints(int matching, int last_word) {
  if (last_word <= 0) return kPerMora * matching;
  const int first = std::min({matching, last_word, kFullMorae});
  const int further = std::max(0, std::min(matching, last_word) - first);
  return kPerMora * first + kPerFurtherMora * further;
}

// The consonant of every katakana letter ァ..ヺ, in code point order (see ConsonantsOf).
constexpr std::string_view kKatakanaConsonants =
    "----------"       // ァア..ォオ
    "kgkgkgkgkg"       // カガ..コゴ
    "szszszszsz"       // サザ..ソゾ
    "tdtzQtztdtd"      // タダチヂッツヅテデトド
    "nnnnn"            // ナ..ノ
    "hbphbphbphbphbp"  // ハバパ..ホボポ
    "mmmmm"            // マ..モ
    "yyyyyy"           // ャヤュユョヨ
    "rrrrr"            // ラ..ロ
    "ww---Nvkkvvvv";   // ヮワヰヱヲンヴヵヶヷヸヹヺ
static_assert(kKatakanaConsonants.size() == detail::kLastKatakana - detail::kFirstKatakana + 1);

// The place in the mouth where each consonant letter of ConsonantsOf is made, where it shares
// it with others (the flap r with t, d and n at the tongue tip): 0 for a letter alone at its
// place, or not a consonant. A palatalised mora (a capital) agrees only in full.
int PlaceOf(char consonant) {
  switch (consonant) {
    case 't':
    case 'd':
    case 'n':
    case 'r':
      return 1;  // tongue tip
    case 's':
    case 'z':
      return 2;  // hissing at the tongue tip
    case 'k':
    case 'g':
      return 3;  // back of the tongue
    case 'p':
    case 'b':
    case 'm':
    case 'v':
      return 4;  // lips
    default:
      return 0;
  }
}

// A mora's consonant is its first kana's; a joining small kana makes it a capital: シャ S is
// no サ s, nor ファ H a ハ h.
class ConsonantSink {
 public:
  explicit ConsonantSink(std::string& out) : m_out(out) {}
  void Start(char16_t c, char) {
    m_out += c == detail::kLongMark ? '-' : kKatakanaConsonants[c - detail::kFirstKatakana];
  }
  void Join(char16_t, char) {
    if (!m_out.empty() && m_out.back() >= 'a' && m_out.back() <= 'z') m_out.back() -= 'a' - 'A';
  }

 private:
  std::string& m_out;
};

}  // namespace

std::string ConsonantsOf(std::u16string_view katakana, SoundModel model) {
  std::string consonants;
  ConsonantSink sink(consonants);
  if (!detail::WalkKatakana(katakana, sink, model == SoundModel::kSpoken)) return {};
  return consonants;
}

Agreement AgreementOf(std::string_view query, std::string_view key, bool from_end, bool soft,
                      std::string_view query_consonants, std::string_view key_consonants,
                      SoundModel model) {
  // Both keys in walking order, as far as they are compared.
  const auto walked = [&](std::string_view text, char* out) {
    const std::size_t n = std::min(text.size(), kLongest);
    for (std::size_t i = 0; i < n; ++i) out[i] = from_end ? text[text.size() - 1 - i] : text[i];
    return std::string_view(out, n);
  };
  char query_letters[kLongest];
  char key_letters[kLongest];
  const std::string_view a = walked(query, query_letters);
  const std::string_view b = walked(key, key_letters);
  // Consonants count only where both sides have them, in step with their keys.
  const bool with_consonants = !query_consonants.empty() &&
                               query_consonants.size() == query.size() &&
                               key_consonants.size() == key.size();
  char query_sounds[kLongest];
  char key_sounds[kLongest];
  const std::string_view qc = with_consonants ? walked(query_consonants, query_sounds) : "";
  const std::string_view kc = with_consonants ? walked(key_consonants, key_sounds) : "";
  const auto consonant_agrees = [&](std::size_t i, std::size_t j) {
    return with_consonants && qc[i] == kc[j];
  };
  const auto consonant_near = [&](std::size_t i, std::size_t j) {
    return with_consonants && qc[i] != kc[j] && PlaceOf(qc[i]) != 0 &&
           PlaceOf(qc[i]) == PlaceOf(kc[j]);
  };
  const auto heard_whole = [&](std::size_t i, std::size_t j) {
    return i == 0 && consonant_agrees(i, j);
  };
  if (!soft) {
    Agreement agreement;
    while (static_cast<std::size_t>(agreement.matching) < std::min(a.size(), b.size()) &&
           a[agreement.matching] == b[agreement.matching]) {
      if (consonant_agrees(agreement.matching, agreement.matching)) ++agreement.consonants;
      if (consonant_near(agreement.matching, agreement.matching)) ++agreement.near;
      if (heard_whole(agreement.matching, agreement.matching)) agreement.end = 1;
      ++agreement.matching;
    }
    return agreement;
  }
  // The best walk from (i, j) on: agree and go on, pass over a soft mora of either side, or
  // stop. Filled from the ends back; a run is soft the same either way round.
  // The agreement packed in one word (end, matching, skipped, consonants a byte each, near
  // above them), so that a step adds to all five at once.
  struct Cell {
    int points;
    std::uint64_t agreement;
  };
  constexpr std::uint64_t kMatch = 1u << 16;
  constexpr std::uint64_t kSkip = 1u << 8;
  constexpr std::uint64_t kConsonant = 1;
  constexpr std::uint64_t kEnd = 1u << 24;
  constexpr std::uint64_t kNear = std::uint64_t{1} << 32;
  const std::size_t a_end = WalkReach(a, b.size());
  const std::size_t b_end = WalkReach(b, a.size());
  // What each cell asks of a letter, worked out once a letter instead of once a cell.
  enum : unsigned char { kSoft = 1, kI = 2, kLongESecond = 4 };
  const auto traits = [&](std::string_view side, std::size_t end, unsigned char* out) {
    for (std::size_t at = 0; at < end; ++at) {
      out[at] = static_cast<unsigned char>(
          (IsSoft(side, at) ? kSoft : 0) | (side[at] == 'i' ? kI : 0) |
          (model == SoundModel::kSpoken && IsLongESecondHalf(side, at, from_end) ? kLongESecond
                                                                                 : 0));
    }
  };
  unsigned char a_traits[kLongest];
  unsigned char b_traits[kLongest];
  traits(a, a_end, a_traits);
  traits(b, b_end, b_traits);
  // Every cell read is written first (the walk fills from the ends back): no need to clear.
  Cell best[kLongest + 1][kLongest + 1];  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (std::size_t j = 0; j <= b_end; ++j) best[a_end][j] = Cell{0, 0};
  for (std::size_t i = a_end; i-- > 0;) {
    // At either end only passing over soft morae is left, which is worth less than stopping.
    best[i][b_end] = Cell{0, 0};
    const bool a_soft = (a_traits[i] & kSoft) != 0;
    for (std::size_t j = b_end; j-- > 0;) {
      Cell cell{0, 0};  // stop here
      const auto consider = [&](const Cell& next, int points, std::uint64_t steps) {
        if (next.points + points > cell.points)
          cell = {next.points + points, next.agreement + steps};
      };
      const unsigned char bt = b_traits[j];
      if (a[i] == b[j]) {
        const bool agrees = consonant_agrees(i, j);
        const bool near = consonant_near(i, j);
        const bool end = heard_whole(i, j);
        consider(best[i + 1][j + 1],
                 kPerMora + (agrees ? kPerConsonant : 0) + (near ? kPerNearConsonant : 0) +
                     (end ? kEndPoints : 0),
                 kMatch + (agrees ? kConsonant : 0) + (near ? kNear : 0) + (end ? kEnd : 0));
      } else {
        // A long e is heard as written too (セイ as e i): its second half agrees with an i.
        if (((bt & kI) && (a_traits[i] & kLongESecond)) ||
            ((a_traits[i] & kI) && (bt & kLongESecond))) {
          consider(best[i + 1][j + 1], kPerMora, kMatch);
        }
        // Soft morae of two kinds in one place (ん against っ or a long vowel) fill the same
        // beat: passed over together, as one.
        if (a_soft && (bt & kSoft)) consider(best[i + 1][j + 1], -kPerSkip, kSkip);
      }
      if (a_soft) consider(best[i + 1][j], -kPerSkip, kSkip);
      if (bt & kSoft) consider(best[i][j + 1], -kPerSkip, kSkip);
      best[i][j] = cell;
    }
  }
  const std::uint64_t found = best[0][0].agreement;
  return {static_cast<int>((found >> 16) & 0xFF), static_cast<int>((found >> 8) & 0xFF),
          static_cast<int>(found & 0xFF), static_cast<int>((found >> 24) & 0xFF),
          static_cast<int>(found >> 32)};
}

SoftWalks::SoftWalks(std::string_view query, bool from_end, SoundModel model)
    : m_query(query), m_from_end(from_end), m_model(model) {}

Agreement SoftWalks::Of(std::string_view key) {
  const std::size_t length = std::min(key.size(), kLongest);
  m_reached.clear();
  for (std::size_t i = 0; i < length; ++i)
    m_reached += m_from_end ? key[key.size() - 1 - i] : key[i];
  const std::size_t query_length = std::min(m_query.size(), kLongest);
  m_reached.resize(WalkReach(m_reached, query_length));
  const auto [it, made] = m_made.try_emplace(m_reached);
  if (made) it->second = AgreementOf(m_query, key, m_from_end, /*soft=*/true, {}, {}, m_model);
  return it->second;
}

std::string Skeleton(std::string_view key) {
  std::string skeleton;
  for (const char letter : key) {
    if (letter == 'N' || letter == 'Q') continue;
    if (!skeleton.empty() && skeleton.back() == letter) continue;
    skeleton += letter;
  }
  return skeleton;
}

int MostConsonantPoints(std::size_t morae) {
  return kPerConsonant * static_cast<int>(morae) + kEndPoints;
}

int CommonnessPoints(std::optional<long> weight) {
  if (!weight) return 0;
  return static_cast<int>(
      std::clamp((*weight - kWeightFloor) / kWeightPerPoint, 0L, static_cast<long>(kMostPoints)));
}

std::int64_t ScoreInOrder(int score, std::optional<long> weight) {
  if (!weight) return std::int64_t{score} * kWeightPerPoint;
  // What CommonnessPoints rounded off: the weight above the floor, within its range, less
  // the whole points it gave.
  const long unrounded =
      std::clamp(*weight - kWeightFloor, 0L, long{kMostPoints} * kWeightPerPoint);
  return std::int64_t{score} * kWeightPerPoint + unrounded -
         std::int64_t{CommonnessPoints(weight)} * kWeightPerPoint;
}

int RhymeScore(const Agreement& agreement, std::optional<long> weight, int longer, bool same_class,
               bool dependent, bool inflecting, int last_word) {
  return MatchingPoints(agreement.matching, last_word) - kPerSkip * agreement.skipped +
         kPerConsonant * agreement.consonants + kPerNearConsonant * agreement.near +
         kEndPoints * agreement.end - kPerLongerMora * std::max(longer, 0) +
         (same_class ? kSameClass : 0) - (dependent ? kDependent : 0) +
         (inflecting ? kInflecting : 0) + CommonnessPoints(weight);
}

}  // namespace tovanel::rhyme
