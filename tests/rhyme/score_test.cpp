#include "rhyme/score.h"

#include <gtest/gtest.h>

#include <string>

namespace tovanel::rhyme {
namespace {

TEST(AgreementOf, CountsAgreeingMoraeAndTheSoftOnesPassedOver) {
  struct Case {
    const char* query;
    const char* key;
    bool from_end;
    bool soft;
    int matching;
    int skipped;
  };
  const Case cases[] = {
      {"aaeN", "aaeN", true, true, 4, 0},    // ラーメン, カーテン
      {"iQuN", "iuN", true, true, 3, 1},     // 一瞬, 自分: っ passed over
      {"iQuN", "iuN", true, false, 2, 0},    // strict: stops at Q
      {"eNa", "eNaa", true, true, 3, 1},     // 電車, センター: the long a passed over
      {"eNa", "ea", true, true, 2, 1},       // 電車, 世話: ん passed over
      {"iai", "eai", true, true, 2, 0},      // 未来, 世界: stops at the first mora
      {"iai", "aai", true, true, 2, 0},      // no soft mora to pass: a long a is not an i
      {"oooo", "oo", true, true, 2, 0},      // the shorter key ends the walk
      {"aaeN", "aeNa", false, true, 3, 1},   // head: a (a) e N
      {"aaeN", "aeNa", false, false, 1, 0},  // strict head
      {"oQo", "oo", true, true, 2, 1},       // ちょっと, そう
      {"uu", "ao", true, true, 0, 0},        // nothing agrees
      {"", "ao", true, true, 0, 0},         {"NN", "N", true, true, 1, 0},
  };
  for (const Case& c : cases) {
    const Agreement agreement = AgreementOf(c.query, c.key, c.from_end, c.soft);
    EXPECT_EQ(agreement.matching, c.matching) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.skipped, c.skipped) << c.query << " ~ " << c.key;
  }
}

TEST(AgreementOf, ComparesLongKeysByTheirFirst24LettersFromTheWalksStart) {
  const std::string long_key(40, 'a');
  EXPECT_EQ(AgreementOf(long_key, long_key, true, true).matching, 24);
  EXPECT_EQ(AgreementOf(long_key, long_key, true, false).matching, 24);
  EXPECT_EQ(AgreementOf(long_key, "i" + std::string(23, 'a'), true, false).matching, 23);
}

TEST(RhymeScore, TwentyAMoraLessEightASkipPlusCommonness) {
  struct Case {
    Agreement agreement;
    std::optional<long> weight;
    int score;
  };
  const Case cases[] = {
      {{3, 0}, std::nullopt, 60},                      // no weight: no commonness
      {{3, 1}, std::nullopt, 52}, {{3, 0}, -900, 60},  // the floor
      {{3, 0}, -2000, 60},        {{3, 0}, -300, 90},  // (−300 + 900) / 20 = 30
      {{3, 0}, -281, 90},                              // rounds down
      {{3, 0}, 500, 110},                              // at most 50
      {{0, 0}, -880, 1},
  };

  for (const Case& c : cases) {
    EXPECT_EQ(RhymeScore(c.agreement, c.weight), c.score)
        << c.agreement.matching << "," << c.agreement.skipped << " " << c.weight.value_or(0);
  }
  // An everyday word with one mora less comes before an obscure full match.
  EXPECT_GT(RhymeScore({2, 0}, -300), RhymeScore({3, 0}, std::nullopt));
  // but not with two less.
  EXPECT_LT(RhymeScore({1, 0}, -300), RhymeScore({3, 0}, std::nullopt));
}

}  // namespace
}  // namespace tovanel::rhyme
