#include "rhyme/score.h"

#include <algorithm>

namespace tovanel::rhyme {

namespace {

constexpr int kPerMora = 20;
constexpr int kPerSkip = 8;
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

}  // namespace

Agreement AgreementOf(std::string_view query, std::string_view key, bool from_end, bool soft) {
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
  if (!soft) {
    Agreement agreement;
    while (static_cast<std::size_t>(agreement.matching) < std::min(a.size(), b.size()) &&
           a[agreement.matching] == b[agreement.matching]) {
      ++agreement.matching;
    }
    return agreement;
  }
  // The best walk from (i, j) on: agree and go on, pass over a soft mora of either side, or
  // stop. Filled from the ends back; a run is soft the same either way round.
  struct Cell {
    int points;
    Agreement agreement;
  };
  // Every cell read is written first (the walk fills from the ends back): no need to clear.
  Cell best[kLongest + 1][kLongest + 1];  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (std::size_t i = a.size() + 1; i-- > 0;) {
    for (std::size_t j = b.size() + 1; j-- > 0;) {
      Cell cell{0, {}};  // stop here
      const auto consider = [&](const Cell& next, int points, int matching, int skipped) {
        if (next.points + points > cell.points) {
          cell.points = next.points + points;
          cell.agreement = {next.agreement.matching + matching, next.agreement.skipped + skipped};
        }
      };
      if (i < a.size() && j < b.size() && a[i] == b[j])
        consider(best[i + 1][j + 1], kPerMora, 1, 0);
      if (i < a.size() && IsSoft(a, i)) consider(best[i + 1][j], -kPerSkip, 0, 1);
      if (j < b.size() && IsSoft(b, j)) consider(best[i][j + 1], -kPerSkip, 0, 1);
      best[i][j] = cell;
    }
  }
  return best[0][0].agreement;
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

int CommonnessPoints(std::optional<long> weight) {
  if (!weight) return 0;
  return static_cast<int>(
      std::clamp((*weight - kWeightFloor) / kWeightPerPoint, 0L, static_cast<long>(kMostPoints)));
}

int RhymeScore(const Agreement& agreement, std::optional<long> weight) {
  return kPerMora * agreement.matching - kPerSkip * agreement.skipped + CommonnessPoints(weight);
}

}  // namespace tovanel::rhyme
