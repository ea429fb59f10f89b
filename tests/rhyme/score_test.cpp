#include "rhyme/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <tuple>

namespace tovanel::rhyme {
namespace {

// The ear's alignment (score.h): last against last, a mora passed over only in its place.
TEST(AgreementOf, SetsLastAgainstLastAndNeverSlides) {
  struct Case {
    const char* query;
    const char* key;
    bool from_end;
    bool soft;
    int matching;
    int skipped;
    const char* query_consonants = "";
    const char* key_consonants = "";
  };
  const Case cases[] = {
      {"aaeN", "aaeN", true, true, 4, 0},  // ラーメン, カーテン
      {"iQuN", "iNuN", true, true, 3, 1},  // 一瞬, 新聞: っ against ん, in its place
      {"iQuN", "iuN", true, true, 2, 0},  // 一瞬, 自分: っ against ジ agrees with nothing after
      {"iQuN", "iuN", true, false, 2, 0},    // strict
      {"iQuN", "iauN", true, true, 3, 1},    // っ stands against any mora
      {"eNa", "eNaa", true, true, 1, 0},     // 電車, センター: デ against ン, nothing after
      {"iai", "eai", true, true, 2, 0},      // 未来, 世界: stops at the first mora
      {"iai", "aai", true, true, 2, 0},      // a long a is not an i
      {"oooo", "oo", true, true, 2, 0},      // the shorter key ends the walk
      {"aaeN", "aeNa", false, true, 1, 0},   // head: ア (ー) against エ: no slide to ラ~ア
      {"aaeN", "aeNa", false, false, 1, 0},  // strict head
      {"uu", "ao", true, true, 0, 0},        // nothing agrees
      {"", "ao", true, true, 0, 0},
      {"NN", "N", true, true, 1, 0},
      {"eeuN", "iuN", true, true, 3, 0},   // 青春, 自分: the long e's second half as i
      {"eea", "iia", true, true, 2, 0},    // but not its first half
      {"ee", "ei", false, true, 2, 0},     // head: the second half comes second
      {"eeuN", "iuN", true, false, 2, 0},  // strict
      // 寂しい, 優しい: シイ agrees, ビ (no long half: it has a consonant) against サ ends it.
      {"aiii", "aaii", true, true, 2, 0, "sbs-", "yss-"},
      // Without the sounds ビシ may be a long i and ヤサ a long a: the walk without them never
      // gives less.
      {"aiii", "aaii", true, true, 3, 1, "", ""},
      {"aiii", "aiii", true, true, 4, 0, "sbs-", "m-nt"},    // 寂しい, 毎日
      {"eeooo", "eeoo", true, true, 2, 0, "r-z-k", "s-z-"},  // 冷蔵庫, 製造: ゾ against ー
      {"eeooo", "ooo", true, true, 3, 0, "r-z-k", "s-k"},    // 冷蔵庫, 倉庫
      // Two long halves stand against each other: キー against クー in their place.
      {"iia", "uua", true, true, 1, 0, "k-r", "k-r"},
      {"eNa", "eQa", true, true, 2, 1, "dNS", "sQS"},  // ン against ッ, then エ ~ エ
  };
  for (const Case& c : cases) {
    const Agreement agreement =
        AgreementOf(c.query, c.key, c.from_end, c.soft, c.query_consonants, c.key_consonants);
    EXPECT_EQ(agreement.matching, c.matching) << c.query << " ~ " << c.key;
    EXPECT_EQ(agreement.skipped, c.skipped) << c.query << " ~ " << c.key;
  }
  // The written model keeps エイ as e i: its e e is a long e only where written so (ケー).
  EXPECT_EQ(AgreementOf("eeuN", "iuN", true, true, {}, {}, SoundModel::kWritten).matching, 2);
}

TEST(ConsonantsAgree, AsTheEarPairsThem) {
  struct Case {
    char a;
    char b;
    ConsonantMatch match;
  };
  const Case cases[] = {
      {'k', 'k', ConsonantMatch::kSame},  {'-', '-', ConsonantMatch::kSame},
      {'m', 'n', ConsonantMatch::kAlike},  // nasals
      {'t', 's', ConsonantMatch::kAlike},  // voiceless at the tongue tip
      {'r', 'n', ConsonantMatch::kAlike},  // voiced at the tongue tip
      {'k', 'g', ConsonantMatch::kAlike}, {'s', 'z', ConsonantMatch::kAlike},
      {'t', 'r', ConsonantMatch::kApart},  // stop and flap, voice apart
      {'m', 'S', ConsonantMatch::kApart},  // m ~ sh
      {'w', 'k', ConsonantMatch::kApart}, {'n', 'p', ConsonantMatch::kApart},
      {'s', 'S', ConsonantMatch::kAlike},  // サ ~ シャ: only the place differs
      {'-', 'k', ConsonantMatch::kApart}, {'N', 'n', ConsonantMatch::kApart},
      {'Q', 't', ConsonantMatch::kApart},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsonantsAgree(c.a, c.b), c.match) << c.a << " ~ " << c.b;
    EXPECT_EQ(ConsonantsAgree(c.b, c.a), c.match) << c.b << " ~ " << c.a;
  }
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
    int near;  // consonants alike
  };
  const Case cases[] = {
      {"ooo", "ooo", "kkr", "tkr", 3, 0, 2, 1, 1},      // 心, 所: ロ and コ agree, ト near コ
      {"ooo", "ooo", "kkr", "kdm", 3, 0, 1, 0, 0},      // 心, 子供: コ, but not the last
      {"ooo", "oooo", "kkr", "k-k-", 3, 0, 1, 0, 0},    // 心, 高校: the long o is no ロ
      {"iQuN", "iNuN", "-QSN", "SNbN", 3, 1, 1, 1, 0},  // 一瞬, 新聞: ン with ン
      {"iai", "iai", "mr-", "kt-", 3, 0, 1, 1, 0},  // 未来, 期待: イ with イ; タ is a stop
      {"iai", "iai", "mr-", "-n-", 3, 0, 1, 1, 1},  // 未来, 維那: ナ near ラ
      {"iai", "iai", "mr-", "mnm", 3, 0, 1, 0, 1},  // 未来, 南: ミ, ラ near ナ, イ is no ミ
      {"ooo", "ooo", "kk", "tkr", 3, 0, 0, 0, 0},   // not in step with the key: not counted
      {"ooo", "ooo", "", "tkr", 3, 0, 0, 0, 0},     // a key typed as letters has none
      {"oa", "ooa", "sr", "k-r", 2, 0, 1, 1, 0},    // 空, コーラ: ラ with ラ
      {"eNa", "eNa", "dNS", "sNS", 3, 0, 2, 1, 0},  // 電車, 戦車: セ and デ differ twice
      {"auou", "aou", "yksk", "kzk", 2, 0, 1, 1, 1},    // 約束, 家族: ク in full, ゾ near ソ
      {"aaau", "aaau", "kgyk", "mttk", 4, 0, 1, 1, 0},  // 輝く, 瞬く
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
  EXPECT_EQ(AgreementOf("iai", "iai", true, false, "mr-", "mn-").near, 1);
  // The last two in full: ク and ゾ near ソ; ーコ against ーコ (a long vowel has no consonant).
  EXPECT_EQ(AgreementOf("auou", "aou", true, true, "yksk", "kzk").tail, 1);
  EXPECT_EQ(AgreementOf("auou", "aou", true, true, "yksk", "kmk").tail, 0);
  EXPECT_EQ(AgreementOf("eeooo", "ooo", true, true, "r-z-k", "s-k").tail, 1);
  EXPECT_EQ(AgreementOf("eeooo", "ooo", true, true, "r-z-k", "sok").tail, 0);
  EXPECT_EQ(AgreementOf("aa", "aa", true, true, "kk", "mk").tail, 0);  // カ is no マ
  // Only within the reach (the query's last word): タイトル for 眠れない夜 agrees in ル alone.
  const Agreement title =
      AgreementOf("eueaiou", "aiou", true, true, "nmrn-yr", "t-tr", SoundModel::kSpoken, 2);
  EXPECT_EQ(std::tuple(title.matching, title.consonants, title.end), std::tuple(4, 1, 1));
}

// The ranking walks every key first without its sounds and again with them only where the
// first walk's score, raised by MostGainOfSounds, can still reach the list: that bound must
// hold for any pair of keys and sounds.
TEST(AgreementOf, AWalkWithoutTheKeysSoundsBoundsTheWalkWithThem) {
  std::mt19937 random(17);
  const std::string letters = "aaiueeooNQ";
  const std::string consonant_letters = "-ksmgtrS";
  const auto make = [&](const std::string& alphabet, std::size_t length) {
    std::string text;
    for (std::size_t n = 0; n < length; ++n) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string query = make(letters, 1 + random() % 6);
    const std::string key = make(letters, 1 + random() % 8);
    const std::string qc = make(consonant_letters, query.size());
    const std::string kc = make(consonant_letters, key.size());
    const bool from_end = random() % 2 == 0;
    const int last_word = static_cast<int>(random() % (query.size() + 1));
    const Agreement without = AgreementOf(query, key, from_end, true, qc, {});
    const Agreement with = AgreementOf(query, key, from_end, true, qc, kc);
    ASSERT_LE(RhymeScore(with, std::nullopt, 0, false, false, false, last_word),
              RhymeScore(without, std::nullopt, 0, false, false, false, last_word) +
                  MostGainOfSounds(without, std::min(query.size(), key.size())))
        << query << " ~ " << key << " " << qc << " ~ " << kc;
  }
}

TEST(FullTail, TheLastNMoraeAgreeInVowelAndConsonant) {
  EXPECT_TRUE(FullTail("auou", "aou", "yksk", "kzk", 2, true));     // 約束, 家族
  EXPECT_FALSE(FullTail("auou", "aou", "yksk", "kzk", 3, true));    // ヤ is no カ... nor a is o
  EXPECT_FALSE(FullTail("auou", "oou", "yksk", "mmk", 2, true));    // モ is no ソ
  EXPECT_FALSE(FullTail("auou", "aou", "yksk", "kz", 2, true));     // sounds not in step
  EXPECT_TRUE(FullTail("auou", "auoN", "yksk", "yktN", 2, false));  // head: ヤク
  EXPECT_FALSE(FullTail("au", "aou", "yk", "kzk", 3, true));        // the query is shorter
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
      {{3, 0, 2}, std::nullopt, 0, false, 84},        // +12 a consonant that agrees
      {{3, 0, 2, 1}, std::nullopt, 0, false, 86},     // +2 more where the last mora is one
      {{3, 0, 1, 1, 1}, std::nullopt, 0, false, 80},  // +6 a consonant alike
      {{3, 0, 1}, std::nullopt, 1, false, 68},        // −4 a mora longer than the query
      {{3, 0}, std::nullopt, 3, false, 48},
      {{3, 0}, std::nullopt, -2, false, 60},              // shorter: no loss
      {{3, 0}, std::nullopt, 0, true, 70},                // +10 the query's class
      {{3, 0}, std::nullopt, 0, false, 50, true},         // −10 a dependent word
      {{3, 0}, std::nullopt, 0, false, 64, false, true},  // +4 a verb or adjective
      {{3, 1, 2}, -300, 2, true, 20 * 3 - 8 + 12 * 2 - 4 * 2 + 10 - 10 + 4 + 30, true, true},
      // A word's score (a query word of `last_word` morae; weight −700 gives it a
      // commonness of 0): past three morae +5 a mora within the query's last word, nothing
      // beyond it; +14 where the word has the query's length and agrees in all of its last
      // word.
      {{5, 0}, -700, 0, false, 20 * 3 + 5 * 2 + 14, false, false, 5},
      {{5, 0}, -700, 1, false, 20 * 3 + 5 * 2 - 4, false, false, 5},
      {{4, 0}, -700, 0, false, 20 * 3 + 5, false, false, 5},
      {{5, 0}, -700, 0, false, 20 * 3 + 5 + 14, false, false, 4},
      // Consonants count in tenths of a mora (0.7, alike 0.4), 20 a mora up to three, 5 past.
      {{2, 0, 1}, -700, 1, false, 40 + 14 - 4, false, false, 3},
      {{2, 0, 1, 0, 1}, -700, 1, false, 20 * 3 - 4, false, false, 3},  // 3.1: 60
      {{4, 0, 4}, -700, 0, false, 20 * 3 + 5 * 18 / 10 + 14, false, false, 2},
      // The last mora in full +20 (a pair's 2), the last two +10 (a pair's 8).
      {{2, 0, 2, 1, 0, 1}, -700, 1, false, 60 + 2 + 20 + 10 - 4, false, false, 3},
      {{2, 0, 2, 1, 0, 1}, std::nullopt, 1, false, 40 + 24 + 2 + 8 - 4},
      // A class alone makes no rhyme of two morae of three; of two of two it does.
      {{2, 0}, -700, 1, true, 40 - 4, false, false, 3},
      {{2, 0}, -700, 0, true, 40 + 14 + 10, false, false, 2},
      {{2, 0}, -700, 0, false, 40, false, false, 7},
      // A word's commonness (+14: each agrees in all of a 3-mora query): a tenth of a point a
      // weight unit from −900 up to 60, less two tenths a unit below −600 (at most 30); a verb's or
      // adjective's lemma 60 units up and 4 points besides; no weight: the least.
      {{3, 0}, -345, 0, false, 60 + 14 + 55, false, false, 3},
      {{3, 0}, -200, 0, false, 60 + 14 + 60, false, false, 3},
      {{3, 0}, -600, 0, false, 60 + 14 + 30, false, false, 3},
      {{3, 0}, -653, 0, false, 60 + 14 + 14, false, false, 3},  // 24.7 − 10.6
      {{3, 0}, -750, 0, false, 60 + 14 - 15, false, false, 3},
      {{3, 0}, -2000, 0, false, 60 + 14 - 30, false, false, 3},
      {{3, 0}, std::nullopt, 0, false, 60 + 14 - 30, false, false, 3},
      {{3, 0}, -660, 0, false, 60 + 14 + 30 + 4, false, true, 3},  // raised to −600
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
  // Results are ordered by the score before rounding, in tenths: of two shown as 96, the one
  // whose commonness was 55.7 before the one with 55.4; a verb's lemma counts raised.
  EXPECT_EQ(ScoreInOrder(96, -343), 96 * 10 + 7);
  EXPECT_EQ(ScoreInOrder(96, -346), 96 * 10 + 4);
  EXPECT_EQ(ScoreInOrder(96, -406, true), 96 * 10 + 4);
  // Below −600 the steeper part, and a commonness below 0 rounded down: −7.5 is −8 and 5.
  EXPECT_EQ(ScoreInOrder(60, -653), 60 * 10 + 1);
  EXPECT_EQ(ScoreInOrder(60, -725), 60 * 10 + 5);
  EXPECT_EQ(WordCommonnessTenths(-725), -75);
  // The ends of the range: nothing over.
  EXPECT_EQ(ScoreInOrder(60, -300), 60 * 10);
  EXPECT_EQ(ScoreInOrder(60, 500), 60 * 10);
  EXPECT_EQ(ScoreInOrder(60, std::nullopt), 60 * 10);
  EXPECT_EQ(ScoreInOrder(60, -2000), 60 * 10);
  EXPECT_EQ(WordCommonnessTenths(-601), 297);
  EXPECT_EQ(WordCommonnessTenths(-599), 301);
  EXPECT_EQ(WordCommonnessTenths(-751), -151);
  EXPECT_EQ(WordCommonnessTenths(-1000), -300);
  EXPECT_EQ(WordCommonnessTenths(-299), 600);
  // An everyday word with one mora less comes before an obscure full match.
  EXPECT_GT(RhymeScore({2, 0}, -300), RhymeScore({3, 0}, std::nullopt));
  // but not with two less.
  EXPECT_LT(RhymeScore({1, 0}, -300), RhymeScore({3, 0}, std::nullopt));
  // Past three morae, though, it may: 消える for 愛してる before an obscure 5-mora match.
  EXPECT_GT(RhymeScore({3, 0}, -300, 0, false, false, false, 5),
            RhymeScore({5, 0}, std::nullopt, 0, false, false, false, 5));
  // The ear's two rules: an everyday word whose last two morae agree in full (家族 for 約束:
  // ク, ゾ ~ ソ) before an obscure one agreeing in all four (落飾: ク, ショ ~ ソ, ク; ラ ~ ヤ
  // apart); of two as common, the last mora whole (瞬く for 輝く: ク) before ル (高鳴る, whose
  // カ ~ ガ and タ ~ カ are alike).
  EXPECT_GT(RhymeScore({2, 0, 1, 1, 1, 1}, -345, 0, false, false, false, 4),
            RhymeScore({4, 0, 2, 1, 1, 1}, -653, 0, false, false, false, 4));
  EXPECT_GT(RhymeScore({4, 0, 1, 1, 0, 0}, -640, 0, true, false, true, 4),
            RhymeScore({4, 0, 0, 0, 2, 0}, -640, 0, true, false, true, 4));
}

}  // namespace
}  // namespace tovanel::rhyme
