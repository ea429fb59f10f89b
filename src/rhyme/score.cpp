#include "rhyme/score.h"

#include "rhyme/morawalker.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovanel::rhyme {

namespace {

constexpr int kPerMora = 20;
// Past the last three morae the ear hears less: further agreement within the query's last
// word counts a little, and none reaching into the words before it.
constexpr int kFullMorae = 3;
constexpr int kPerFurtherMora = 5;
constexpr int kPerSkip = 8;
// A mora that agrees in its consonant too is heard as more than half a mora of agreement more
// (in the walk, and in a pair's score), alike consonants half as much; in a word's score they
// count in tenths of a mora (AgreementPoints), so that agreement past three morae, in vowels
// or consonants, counts little: 家族 (ゾク, consonants too) for 約束 comes near 獲得.
constexpr int kPerConsonant = 12;
constexpr int kTenthsPerMora = 10;
constexpr int kTenthsPerConsonant = 7;
constexpr int kTenthsPerNearConsonant = 4;
constexpr int kPerNearConsonant = 6;
// The last mora heard in full (ラ ~ ラ, not ラ ~ ナ) is what the ear takes for a rhyme most.
constexpr int kEndPoints = 2;
// In a word's score the last mora heard whole counts most of a mora more: a four-mora rhyme
// ending ル for 輝く is heard as weaker than one ending ク (瞬く).
constexpr int kWordEndPoints = 20;
// The last two morae in full (家族 カゾク for 約束 ヤクソク), and a word of the query's length
// agreeing in all of it (瞬く for 輝く: the rhythm whole): rhymes the ear takes at once.
// In a word's score the last two in full count a little more.
constexpr int kTailPoints = 8;
constexpr int kWordTailPoints = 10;
constexpr int kWholePoints = 14;
constexpr int kDependent = 10;
constexpr int kInflecting = 4;
constexpr int kPerLongerMora = 4;
constexpr int kSameClass = 10;
constexpr long kWeightFloor = -900;
constexpr long kWeightPerPoint = 20;
constexpr int kMostPoints = 50;
// A word's commonness (WordCommonnessTenths), in tenths of a point: a tenth a weight unit from
// the floor up to 60 points, and below the line where EDICT's common words end (about −600:
// nine in ten above −500 are marked common, one in thirty below −650) two tenths more off a
// unit, at most 30 points, which a word without a weight loses whole.
constexpr long kWordMostTenths = 600;
constexpr long kObscureFrom = -600;
constexpr long kObscureTenthsPerUnit = 2;
constexpr long kObscureMostTenths = 300;
// A verb's or an adjective's dictionary form: the list counts each inflected form apart, so
// the lemma's weight is raised by this much (and 4 points given back besides, kInflecting).
constexpr long kInflectingWeight = 60;

// Longer keys are compared this far: agreement beyond it changes no order that matters.
constexpr std::size_t kLongest = 24;

// Whether the e at `at` of a key in walking order is the second half of a long e (エイ, エー):
// the e before it in the word comes after it in a walk from the end.
bool IsLongESecondHalf(std::string_view walked, std::size_t at, bool from_end) {
  if (walked[at] != 'e') return false;
  return from_end ? at + 1 < walked.size() && walked[at + 1] == 'e'
                  : at > 0 && walked[at - 1] == 'e';
}

// How a mora of one side may stand against a mora of the other that it does not agree with
// (mora.h, the ear's alignment): ん and っ have no vowel and stand against anything; a
// long-vowel half (a bare vowel repeating the vowel before it, as ー and the イ of a long e)
// stands against another soft mora only.
enum class Softness : unsigned char { kHard, kLongHalf, kMute };

// The softness of each letter of a key in walking order. With its consonants (in step, in
// walking order) a vowel is a long half only where it is bare ('-') and repeats the vowel
// before it in the word; without them, any vowel in a run of one vowel may be, which is never
// less than the consonants tell (so a walk without them is an upper bound of one with them).
void SoftnessOf(std::string_view walked, std::string_view consonants, bool from_end,
                Softness* out) {
  for (std::size_t at = 0; at < walked.size(); ++at) {
    const char letter = walked[at];
    if (letter == 'N' || letter == 'Q') {
      out[at] = Softness::kMute;
      continue;
    }
    // The letter before it in the word, and the one after it.
    const auto letter_at = [&](std::size_t other) {
      return other < walked.size() ? walked[other] : '\0';  // past either end: none
    };
    const char before = letter_at(from_end ? at + 1 : at - 1);
    const char after = letter_at(from_end ? at - 1 : at + 1);
    const bool soft = consonants.empty() ? before == letter || after == letter
                                         : before == letter && consonants[at] == '-';
    out[at] = soft ? Softness::kLongHalf : Softness::kHard;
  }
}

// The agreement's part of the score (score.h): the morae within the query's last word, and
// the consonants, in tenths of a mora, 20 points a mora up to three, 5 past them; without a
// query word to weigh by (`last_word` 0, as for a pair of words) 20 a mora and 12 a consonant
// (6 alike), without end.
int AgreementPoints(const Agreement& agreement, int last_word) {
  if (last_word <= 0) {
    return kPerMora * agreement.matching + kPerConsonant * agreement.consonants +
           kPerNearConsonant * agreement.near;
  }
  const int tenths = kTenthsPerMora * std::min(agreement.matching, last_word) +
                     kTenthsPerConsonant * agreement.consonants +
                     kTenthsPerNearConsonant * agreement.near;
  const int full = kTenthsPerMora * kFullMorae;
  return kPerMora * std::min(tenths, full) / kTenthsPerMora +
         kPerFurtherMora * std::max(0, tenths - full) / kTenthsPerMora;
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

// Where, how and with what voice each consonant letter of ConsonantsOf is made: the three
// features by which the ear hears two consonants as alike. A capital (a palatalised mora, シャ)
// is made at the hard palate. '-' (a bare vowel), N and Q have none.
struct Features {
  char place;   // l lips, a tongue tip, p palate, v velum, g glottis
  char manner;  // s stop, f fricative, n nasal, l flap, w glide
  bool voiced;
};

std::optional<Features> FeaturesOf(char consonant) {
  const bool palatal = consonant >= 'A' && consonant <= 'Z' && consonant != 'N' && consonant != 'Q';
  const char letter = palatal ? static_cast<char>(consonant + ('a' - 'A')) : consonant;
  std::optional<Features> features;
  switch (letter) {
    case 'k':
      features = Features{'v', 's', false};
      break;
    case 'g':
      features = Features{'v', 's', true};
      break;
    case 's':
      features = Features{'a', 'f', false};
      break;
    case 'z':
      features = Features{'a', 'f', true};
      break;
    case 't':
      features = Features{'a', 's', false};
      break;
    case 'd':
      features = Features{'a', 's', true};
      break;
    case 'n':
      features = Features{'a', 'n', true};
      break;
    case 'r':
      features = Features{'a', 'l', true};
      break;
    case 'h':
      features = Features{'g', 'f', false};
      break;
    case 'p':
      features = Features{'l', 's', false};
      break;
    case 'b':
      features = Features{'l', 's', true};
      break;
    case 'm':
      features = Features{'l', 'n', true};
      break;
    case 'v':
      features = Features{'l', 'f', true};
      break;
    case 'w':
      features = Features{'l', 'w', true};
      break;
    case 'y':
      features = Features{'p', 'w', true};
      break;
    default:
      return std::nullopt;
  }
  if (palatal) features->place = 'p';
  return features;
}

}  // namespace

ConsonantMatch ConsonantsAgree(char a, char b) {
  if (a == b) return ConsonantMatch::kSame;
  const std::optional<Features> x = FeaturesOf(a);
  const std::optional<Features> y = FeaturesOf(b);
  if (!x || !y) return ConsonantMatch::kApart;
  const int shared = (x->place == y->place) + (x->manner == y->manner) + (x->voiced == y->voiced);
  return shared == 2 ? ConsonantMatch::kAlike : ConsonantMatch::kApart;
}

namespace {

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
                      SoundModel model, std::size_t reach) {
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
  // Each side's consonants where they are in step with its key; they count where both have them.
  const bool query_sounds_known =
      !query_consonants.empty() && query_consonants.size() == query.size();
  const bool key_sounds_known = !key_consonants.empty() && key_consonants.size() == key.size();
  char query_sounds[kLongest];
  char key_sounds[kLongest];
  const std::string_view qc = query_sounds_known ? walked(query_consonants, query_sounds) : "";
  const std::string_view kc = key_sounds_known ? walked(key_consonants, key_sounds) : "";
  const bool with_consonants = query_sounds_known && key_sounds_known;
  Softness a_soft[kLongest];
  Softness b_soft[kLongest];
  SoftnessOf(a, qc, from_end, a_soft);
  SoftnessOf(b, kc, from_end, b_soft);
  // Last against last (first against first for a head rhyme), never sliding: a mora that does
  // not agree may be passed over only by standing against the other side's mora in its place.
  Agreement agreement;
  Agreement best;
  int points = 0;
  int best_points = 0;
  for (std::size_t at = 0; at < std::min(a.size(), b.size()); ++at) {
    const bool long_e_as_i = soft && model == SoundModel::kSpoken && a[at] != b[at] &&
                             ((b[at] == 'i' && IsLongESecondHalf(a, at, from_end)) ||
                              (a[at] == 'i' && IsLongESecondHalf(b, at, from_end)));
    if (a[at] == b[at] || long_e_as_i) {
      ++agreement.matching;
      points += kPerMora;
      // A long-vowel half has no consonant of its own: the vowel going on is the agreement.
      const bool long_half = a_soft[at] == Softness::kLongHalf || b_soft[at] == Softness::kLongHalf;
      if (with_consonants && at < reach && !long_e_as_i && !long_half) {
        const ConsonantMatch match = ConsonantsAgree(qc[at], kc[at]);
        if (match == ConsonantMatch::kSame) {
          ++agreement.consonants;
          points += kPerConsonant;
          if (at == 0) {
            agreement.end = 1;
            points += kEndPoints;
          }
        } else if (match == ConsonantMatch::kAlike) {
          ++agreement.near;
          points += kPerNearConsonant;
        }
        // The last two morae in full (ゾク ~ ソク): what the ear takes for a rhyme on its own.
        if (at == 1 && agreement.end == 1 && agreement.skipped == 0 &&
            match != ConsonantMatch::kApart) {
          agreement.tail = 1;
          points += kTailPoints;
        }
      } else if (with_consonants && at == 1 && agreement.end == 1 && agreement.skipped == 0 &&
                 a_soft[at] == Softness::kLongHalf && b_soft[at] == Softness::kLongHalf) {
        // A long vowel against a long vowel is in full too (ーコ ~ ーコ).
        agreement.tail = 1;
        points += kTailPoints;
      }
    } else if (soft && (a_soft[at] == Softness::kMute || b_soft[at] == Softness::kMute ||
                        (a_soft[at] != Softness::kHard && b_soft[at] != Softness::kHard))) {
      ++agreement.skipped;
      points -= kPerSkip;
    } else {
      break;
    }
    if (points > best_points) {
      best_points = points;
      best = agreement;
    }
  }
  return best;
}

SoftWalks::SoftWalks(std::string_view query, bool from_end, SoundModel model,
                     std::string_view query_consonants)
    : m_query(query), m_from_end(from_end), m_model(model), m_consonants(query_consonants) {}

Agreement SoftWalks::Of(std::string_view key) {
  // A walk reads the key as far as the query reaches, and one letter beyond for its softness.
  const std::size_t length =
      std::min({key.size(), kLongest, std::min(m_query.size(), kLongest) + 1});
  m_reached.clear();
  for (std::size_t i = 0; i < length; ++i)
    m_reached += m_from_end ? key[key.size() - 1 - i] : key[i];
  if (length == key.size()) m_reached += '.';  // the key ends here: no letter beyond
  const auto [it, made] = m_made.try_emplace(m_reached);
  if (made) {
    it->second = AgreementOf(m_query, key, m_from_end, /*soft=*/true, m_consonants, {}, m_model);
  }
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
  // A consonant counts 12 in a walk and 0.7 of a mora (14) in a word's score, the last mora in
  // full 2 and 20 more.
  const int per_consonant =
      std::max(kPerConsonant, kPerMora * kTenthsPerConsonant / kTenthsPerMora);
  return per_consonant * static_cast<int>(std::min(morae, kLongest)) +
         std::max(kEndPoints, kWordEndPoints) + std::max(kTailPoints, kWordTailPoints);
}

int MostGainOfSounds(const Agreement& walked, std::size_t morae) {
  return MostConsonantPoints(morae) + kPerSkip * walked.skipped;
}

bool FullTail(std::string_view query, std::string_view key, std::string_view query_consonants,
              std::string_view key_consonants, std::size_t n, bool from_end) {
  if (query.size() < n || key.size() < n || query_consonants.size() != query.size() ||
      key_consonants.size() != key.size()) {
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t q = from_end ? query.size() - 1 - i : i;
    const std::size_t k = from_end ? key.size() - 1 - i : i;
    if (query[q] != key[k] ||
        ConsonantsAgree(query_consonants[q], key_consonants[k]) == ConsonantMatch::kApart) {
      return false;
    }
  }
  return true;
}

int CommonnessPoints(std::optional<long> weight) {
  if (!weight) return 0;
  return static_cast<int>(
      std::clamp((*weight - kWeightFloor) / kWeightPerPoint, 0L, static_cast<long>(kMostPoints)));
}

long WordCommonnessTenths(std::optional<long> weight, bool inflecting) {
  if (!weight) return -kObscureMostTenths;
  const long raised = *weight + (inflecting ? kInflectingWeight : 0);
  return std::clamp(raised - kWeightFloor, 0L, kWordMostTenths) -
         std::clamp(kObscureTenthsPerUnit * (kObscureFrom - raised), 0L, kObscureMostTenths);
}

namespace {

// Whole points, rounded down (a negative value too: −2.5 ⇒ −3), and the tenths left over.
std::pair<int, int> WholeAndTenths(long tenths) {
  const long whole = tenths >= 0 ? tenths / 10 : -((-tenths + 9) / 10);
  return {static_cast<int>(whole), static_cast<int>(tenths - whole * 10)};
}

}  // namespace

std::int64_t ScoreInOrder(int score, std::optional<long> weight, bool inflecting) {
  return std::int64_t{score} * 10 + WholeAndTenths(WordCommonnessTenths(weight, inflecting)).second;
}

// A word of the query's class helps where it rhymes in three morae (all of a shorter last
// word): a class alone makes no rhyme of two morae (優しい for 寂しい).
bool FullEnough(const Agreement& agreement, int last_word) {
  return agreement.matching >= std::min(kFullMorae, last_word > 0 ? last_word : kFullMorae);
}

int RhymeScore(const Agreement& agreement, std::optional<long> weight, int longer, bool same_class,
               bool dependent, bool inflecting, int last_word) {
  const bool word = last_word > 0;
  const bool whole = word && agreement.matching >= last_word && longer == 0;
  // A pair's words are weighed by the caller (last_word 0): its commonness stays as it was.
  const int commonness = word ? WholeAndTenths(WordCommonnessTenths(weight, inflecting)).first
                              : CommonnessPoints(weight);
  return AgreementPoints(agreement, last_word) - kPerSkip * agreement.skipped +
         (word ? kWordEndPoints : kEndPoints) * agreement.end +
         (word ? kWordTailPoints : kTailPoints) * agreement.tail + (whole ? kWholePoints : 0) -
         kPerLongerMora * std::max(longer, 0) +
         (same_class && FullEnough(agreement, last_word) ? kSameClass : 0) -
         (dependent ? kDependent : 0) + (inflecting ? kInflecting : 0) + commonness;
}

}  // namespace tovanel::rhyme
