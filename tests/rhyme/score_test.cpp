#include "rhyme/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <tuple>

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
      {"iQuN", "iNuN", true, true, 3, 1},  // 一瞬, 新聞: っ against ん passed over as one
      {"eeuN", "iuN", true, true, 3, 0},   // 青春, 自分: the long e's second half as i
      {"eea", "iia", true, true, 2, 0},    // but not its first half
      {"ee", "ei", false, true, 2, 0},     // head: the second half comes second
      {"eeuN", "iuN", true, false, 2, 0},  // strict
  };
  for (const Case& c : cases) {
    const Agreement agreement = AgreementOf(c.query, c.key, c.from_end, c.soft);
    EXPECT_EQ(agreement.matching, c.matching) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.skipped, c.skipped) << c.query << " ~ " << c.key;
  }
  // The written model keeps エイ as e i: its e e is a long e only where written so (ケー).
  EXPECT_EQ(AgreementOf("eeuN", "iuN", true, true, {}, {}, SoundModel::kWritten).matching, 2);
}

TEST(AgreementOf, CountsConsonantsThatAgreeOnMatchingMoraeWhereBothSidesHaveThem) {
  struct Case {
    const char* query;
    const char* key;
    const char* query_consonants;
    const char* key_consonants;
    int matching;
    int skipped;
    int consonants;
    int end;   // the query's last mora agrees, consonant too
    int near;  // consonants made at one place
  };
  const Case cases[] = {
      {"ooo", "ooo", "kkr", "tkr", 3, 0, 2, 1, 0},    // 心, 所: ロ and コ agree
      {"ooo", "ooo", "kkr", "kdm", 3, 0, 1, 0, 0},    // 心, 子供: コ, but not the last
      {"ooo", "oooo", "kkr", "k-k-", 3, 0, 1, 0, 0},  // 心, 高校: the long o is no ロ
      {"iQuN", "iuN", "-QSN", "zbN", 3, 1, 1, 1, 0},  // 一瞬, 自分: ン with ン
      {"iai", "iai", "mr-", "kt-", 3, 0, 1, 1, 1},    // 未来, 期待: イ with イ; ラ near タ
      {"iai", "iai", "mr-", "-g-", 3, 0, 1, 1, 0},    // 未来, 以外: ガ is made further back
      {"iai", "iai", "mr-", "mnm", 3, 0, 1, 0, 1},  // 未来, 南: ミ, ラ near ナ, イ is no ミ
      {"ooo", "ooo", "kk", "tkr", 3, 0, 0, 0, 0},   // not in step with the key: not counted
      {"ooo", "ooo", "", "tkr", 3, 0, 0, 0, 0},     // a key typed as letters has none
      {"eNa", "eNaa", "dNs", "sNt-", 3, 1, 1, 0, 0},  // 電車, センター: セ is no デ
      {"oa", "ooa", "sr", "k-r", 2, 0, 1, 1, 0},      // 空, コーラ: ラ with ラ
      {"eNa", "eNa", "dNS", "kNs", 3, 0, 1, 0, 0},  // 電車, 検査: シャ is no サ, near or not
      {"eNa", "eNa", "dNS", "sNS", 3, 0, 2, 1, 0},  // 電車, 戦車
      {"eNa", "eNa", "dNS", "rNg", 3, 0, 1, 0, 1},  // 電車, 連歌: レ near デ
      {"aa", "aa", "sk", "zg", 2, 0, 0, 0, 2},      // サカ, ザガ
      {"aaa", "aaa", "pbm", "bmv", 3, 0, 0, 0, 3},  // at the lips
      {"aa", "aa", "hS", "bZ", 2, 0, 0, 0, 0},      // ハ and バ, シャ and ジャ: not near
  };
  for (const Case& c : cases) {
    const Agreement agreement =
        AgreementOf(c.query, c.key, true, true, c.query_consonants, c.key_consonants);
    EXPECT_EQ(agreement.matching, c.matching) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.skipped, c.skipped) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.consonants, c.consonants) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.end, c.end) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.near, c.near) << c.query << " ~ " << c.key;
  }
  // Strict walks count them too, letter by letter.
  EXPECT_EQ(AgreementOf("ooo", "ooo", true, false, "kkr", "tkr").consonants, 2);
  EXPECT_EQ(AgreementOf("ooo", "ooo", true, false, "kkr", "tkr").end, 1);
  EXPECT_EQ(AgreementOf("ooo", "ooo", true, false, "kkr", "tkk").end, 0);
  EXPECT_EQ(AgreementOf("iai", "iai", true, false, "mr-", "kt-").near, 1);
}

// Every walk tried, without the limits the scorer puts on how far a walk can reach: its
// best is worth what the scorer's answer is worth (ties may pick another walk).
int BestWalkPoints(std::string_view a, std::string_view b, std::string_view ac, std::string_view bc,
                   std::size_t i, std::size_t j) {
  const auto soft = [](std::string_view s, std::size_t at) {
    return s[at] == 'N' || s[at] == 'Q' || (at > 0 && s[at - 1] == s[at]) ||
           (at + 1 < s.size() && s[at + 1] == s[at]);
  };
  const auto long_e_second = [](std::string_view s, std::size_t at) {
    return s[at] == 'e' && at > 0 && s[at - 1] == 'e';  // walking from the start
  };
  int best = 0;
  if (i < a.size() && j < b.size()) {
    // 2 a consonant that agrees, 2 more on the query's first letter (the walk's start), 1 a
    // consonant made at the same place.
    const auto place = [](char c) {
      for (const std::string_view group : {"tdnr", "sz", "kg", "pbmv"})
        if (group.find(c) != std::string_view::npos) return group.data();
      return static_cast<const char*>(nullptr);
    };
    int consonant = 0;
    if (!ac.empty() && ac[i] == bc[j]) {
      consonant = i == 0 ? 4 : 2;
    } else if (!ac.empty() && place(ac[i]) != nullptr && place(ac[i]) == place(bc[j])) {
      consonant = 1;
    }
    if (a[i] == b[j]) {
      best = std::max(best, 20 + consonant + BestWalkPoints(a, b, ac, bc, i + 1, j + 1));
    } else {
      if ((b[j] == 'i' && long_e_second(a, i)) || (a[i] == 'i' && long_e_second(b, j)))
        best = std::max(best, 20 + BestWalkPoints(a, b, ac, bc, i + 1, j + 1));
      if (soft(a, i) && soft(b, j))
        best = std::max(best, BestWalkPoints(a, b, ac, bc, i + 1, j + 1) - 8);
    }
  }
  if (i < a.size() && soft(a, i)) best = std::max(best, BestWalkPoints(a, b, ac, bc, i + 1, j) - 8);
  if (j < b.size() && soft(b, j)) best = std::max(best, BestWalkPoints(a, b, ac, bc, i, j + 1) - 8);
  return best;
}

TEST(AgreementOf, FindsTheBestWalkOfAnyPairOfKeys) {
  std::mt19937 random(17);
  const std::string letters = "aaiueeooNQ";
  const std::string consonant_letters = "-ksmgtrS";
  const auto make = [&](const std::string& alphabet, std::size_t length) {
    std::string text;
    for (std::size_t n = 0; n < length; ++n) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string query = make(letters, random() % 7);
    const std::string key = make(letters, random() % 9);
    const bool with_consonants = random() % 2 == 0;
    const std::string qc = with_consonants ? make(consonant_letters, query.size()) : "";
    const std::string kc = with_consonants ? make(consonant_letters, key.size()) : "";
    // The walk from the end is the walk from the start of the reversed keys.
    const Agreement agreement = AgreementOf(query, key, false, true, qc, kc);
    const int points = 20 * agreement.matching + 2 * agreement.consonants + agreement.near +
                       2 * agreement.end - 8 * agreement.skipped;
    ASSERT_EQ(points, BestWalkPoints(query, key, qc, kc, 0, 0))
        << query << " ~ " << key << " " << qc << " ~ " << kc;
  }
}

TEST(SoftWalks, AgreeAsEveryWalkMadeAnew) {
  std::mt19937 random(18);
  const std::string letters = "aaiueeooNQ";
  const auto make = [&](std::size_t length) {
    std::string text;
    for (std::size_t n = 0; n < length; ++n) text += letters[random() % letters.size()];
    return text;
  };
  for (int query_round = 0; query_round < 60; ++query_round) {
    const std::string query = make(1 + random() % 6);
    for (const bool from_end : {true, false}) {
      for (const SoundModel model : {SoundModel::kSpoken, SoundModel::kWritten}) {
        SoftWalks walks(query, from_end, model);
        // Keys that share their ends with one another, as a query's keys do, some past the
        // 24 letters compared.
        const std::string stem = make(random() % 4);
        for (int round = 0; round < 300; ++round) {
          const std::string part = make(random() % (round % 10 == 0 ? 28 : 6));
          const std::string key = from_end ? part + stem : stem + part;
          const Agreement made = AgreementOf(query, key, from_end, true, {}, {}, model);
          const Agreement shared = walks.Of(key);
          ASSERT_EQ(std::tuple(shared.matching, shared.skipped, shared.consonants),
                    std::tuple(made.matching, made.skipped, made.consonants))
              << query << " ~ " << key << (from_end ? " from the end" : " from the start");
        }
      }
    }
  }
}

TEST(ConsonantsOf, OneLetterAMoraInStepWithTheKey) {
  EXPECT_EQ(ConsonantsOf(u"ココロ"), "kkr");
  EXPECT_EQ(ConsonantsOf(u"キャンディー"), "KND-");  // a joined small kana: a capital
  EXPECT_EQ(ConsonantsOf(u"サシャファハ"), "sSHh");
  EXPECT_EQ(ConsonantsOf(u"イッシュン"), "-QSN");
  EXPECT_EQ(ConsonantsOf(u"セイシュン"), "s-SN");  // the イ of a long e is bare
  EXPECT_EQ(ConsonantsOf(u"セイシュン", SoundModel::kWritten), "s-SN");
  EXPECT_EQ(ConsonantsOf(u"ヂヅジズ"), "zzzz");
  EXPECT_EQ(ConsonantsOf(u"パバハファヴ"), "pbhHv");
  EXPECT_EQ(ConsonantsOf(u"ー"), "");
  EXPECT_EQ(ConsonantsOf(u"abc"), "");
}

TEST(AgreementOf, ComparesLongKeysByTheirFirst24LettersFromTheWalksStart) {
  const std::string long_key(40, 'a');
  EXPECT_EQ(AgreementOf(long_key, long_key, true, true).matching, 24);
  EXPECT_EQ(AgreementOf(long_key, long_key, true, false).matching, 24);
  EXPECT_EQ(AgreementOf(long_key, "i" + std::string(23, 'a'), true, false).matching, 23);
}

TEST(RhymeScore, MoraeSkipsConsonantsLengthClassAndCommonness) {
  struct Case {
    Agreement agreement;
    std::optional<long> weight;
    int longer;
    bool same_class;
    int score;
    bool dependent = false;
    bool inflecting = false;
    int last_word = 0;
  };
  const Case cases[] = {
      {{3, 0}, std::nullopt, 0, false, 60},  // no weight: no commonness
      {{3, 1}, std::nullopt, 0, false, 52},  // −8 a skip
      {{3, 0}, -900, 0, false, 60},          // the floor
      {{3, 0}, -2000, 0, false, 60},
      {{3, 0}, -300, 0, false, 90},  // (−300 + 900) / 20 = 30
      {{3, 0}, -281, 0, false, 90},  // rounds down
      {{3, 0}, 500, 0, false, 110},  // at most 50
      {{0, 0}, -880, 0, false, 1},
      {{3, 0, 2}, std::nullopt, 0, false, 64},        // +2 a consonant that agrees
      {{3, 0, 2, 1}, std::nullopt, 0, false, 66},     // +2 more where the last mora is one
      {{3, 0, 1, 1, 1}, std::nullopt, 0, false, 65},  // +1 a consonant made at the same place
      {{3, 0, 1}, std::nullopt, 1, false, 58},        // −4 a mora longer than the query
      {{3, 0}, std::nullopt, 3, false, 48},
      {{3, 0}, std::nullopt, -2, false, 60},              // shorter: no loss
      {{3, 0}, std::nullopt, 0, true, 70},                // +10 the query's class
      {{3, 0}, std::nullopt, 0, false, 50, true},         // −10 a dependent word
      {{3, 0}, std::nullopt, 0, false, 64, false, true},  // +4 a verb or adjective
      {{3, 1, 2}, -300, 2, true, 20 * 3 - 8 + 2 * 2 - 4 * 2 + 10 - 10 + 4 + 30, true, true},
      // Past three morae +5 a mora within the query's last word, nothing beyond it.
      {{5, 0}, std::nullopt, 0, false, 20 * 3 + 5 * 2, false, false, 5},
      {{5, 0}, std::nullopt, 0, false, 20 * 3 + 5, false, false, 4},
      {{4, 0, 4}, std::nullopt, 0, false, 20 * 2 + 2 * 4, false, false, 2},
      {{2, 0}, std::nullopt, 0, false, 40, false, false, 7},
      {{5, 0}, std::nullopt, 0, false, 100},  // no query word (a pair): 20 every mora
  };

  for (const Case& c : cases) {
    EXPECT_EQ(RhymeScore(c.agreement, c.weight, c.longer, c.same_class, c.dependent, c.inflecting,
                         c.last_word),
              c.score)
        << c.agreement.matching << "," << c.agreement.skipped << "," << c.agreement.consonants
        << " " << c.weight.value_or(0) << " longer " << c.longer << " class " << c.same_class
        << " dependent " << c.dependent << " inflecting " << c.inflecting << " last word "
        << c.last_word;
  }
  // Results are ordered by the score before rounding, in twentieths: 期待 (−267) with a near
  // consonant before 理解 (−254), both shown as 96.
  EXPECT_EQ(RhymeScore({3, 0, 1, 1, 1}, -267), 96);
  EXPECT_EQ(RhymeScore({3, 0, 1, 1}, -254), 96);
  EXPECT_EQ(ScoreInOrder(96, -267), 96 * 20 + 13);
  EXPECT_EQ(ScoreInOrder(96, -254), 96 * 20 + 6);
  EXPECT_EQ(ScoreInOrder(60, std::nullopt), 60 * 20);
  EXPECT_EQ(ScoreInOrder(60, -2000), 60 * 20);  // below the floor
  EXPECT_EQ(ScoreInOrder(110, 500), 110 * 20);  // past the most
  EXPECT_EQ(ScoreInOrder(109, 81), 109 * 20 + 1);
  // An everyday word with one mora less comes before an obscure full match.
  EXPECT_GT(RhymeScore({2, 0}, -300), RhymeScore({3, 0}, std::nullopt));
  // but not with two less.
  EXPECT_LT(RhymeScore({1, 0}, -300), RhymeScore({3, 0}, std::nullopt));
  // Past three morae, though, it may: 消える for 愛してる before an obscure 5-mora match.
  EXPECT_GT(RhymeScore({3, 0}, -300, 0, false, false, false, 5),
            RhymeScore({5, 0}, std::nullopt, 0, false, false, false, 5));
}

}  // namespace
}  // namespace tovanel::rhyme
