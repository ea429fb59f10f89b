#include "rhyme/soundslike.h"

#include "rhyme/query.h"
#include "rhyme/rhymeerror.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/executablefolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace tovanel::rhyme {
namespace {

using dictionary::Utf8ToUtf16;

std::vector<SoundMora> Morae(const char* katakana) {
  return SoundMoraeOf(Utf8ToUtf16(katakana)).value();
}

// The steps of an alignment in one letter each: = same, ~ near, x far, - deleted (a query
// mora with nothing), + inserted (a word mora with nothing).
std::string StepsOf(const Alignment& alignment) {
  std::string steps;
  for (const AlignmentStep& step : alignment.steps) {
    steps += "=~x-+"[step.kind];
  }
  return steps;
}

TEST(SoundsLike, AlignsMoraByMoraAtTheCostsOfTheTable) {
  struct Case {
    const char* query;
    const char* word;
    const char* steps;
    int cost;
  };
  const Case cases[] = {
      {"ソーメン", "ソーメン", "====", 0},
      {"アイ", "アオイ", "=+=", 100},      // a mora inserted
      {"アオイ", "アイ", "=-=", 100},      // a mora deleted
      {"クルウ", "クルーン", "===+", 35},  // ン inserted: a soft mora
      {"マッテ", "マテ", "=-=", 35},       // っ passed over
      {"ソバ", "ソーバ", "=+=", 35},       // the long vowel's second half
      {"マッテ", "マルテ", "=x=", 70},     // っ against a mora: the beat is kept
      {"ヤー", "ヤン", "=~", 25},          // a long vowel's half against ん
      {"カミ", "カニ", "=~", 15},          // m–n: near
      {"キタ", "キダ", "=~", 10},          // voiced against voiceless
      {"サラ", "シャラ", "~=", 25},        // s–sh near, and palatalised
      {"カミ", "カギ", "=x", 40},          // m–g: another place and manner
      {"カミ", "カメ", "=x", 100},         // another vowel
      {"ケイキ", "ケーキ", "===", 0},      // エイ sounds as a long e
      {"ソウナ", "ソーナ", "===", 0},      // and オウ as a long o
      {"セイ", "セイ", "==", 0},
      {"ソウ", "ソウ", "==", 0},
      {"アケ", "アベ", "=x", 30},            // k–b: place and voicing
      {"ホイ", "ドイ", "x=", 50},            // h–d: at most 50
      {"アウマル", "タクマル", "xx==", 60},  // bare against a consonant: 30 each
  };
  for (const Case& c : cases) {
    const Alignment alignment = Align(Morae(c.query), Morae(c.word));
    EXPECT_EQ(StepsOf(alignment), c.steps) << c.query << " ~ " << c.word;
    EXPECT_EQ(alignment.cost, c.cost) << c.query << " ~ " << c.word;
    int sum = 0;
    for (const AlignmentStep& step : alignment.steps) sum += step.cost;
    EXPECT_EQ(sum, alignment.cost) << c.query << " ~ " << c.word;
    SoundsLikeScorer scorer(Morae(c.query));
    EXPECT_EQ(scorer.Cost(Morae(c.word)), c.cost) << c.query << " ~ " << c.word;
  }
}

TEST(SoundsLike, CostIsSymmetricAndTheNearerWordCostsLess) {
  // Rhythm: a word of the query's length before a longer one with the same vowels.
  const char* query = "ソーメン";
  const char* nearer[][2] = {
      {"ショーネン", "ソーメンヤ"},  // consonants near, against a mora more
      {"ショーネン", "コーエン"},    // m–n and s–sh, against k and a bare vowel
      {"コーエン", "ソーマ"},        // a consonant, against a mora short
      {"ソーネン", "ソーナン"},      // one near consonant, against a vowel
  };
  SoundsLikeScorer scorer(Morae(query));
  for (const auto& [better, worse] : nearer) {
    EXPECT_LT(scorer.Cost(Morae(better)), scorer.Cost(Morae(worse))) << better << " " << worse;
  }
  for (const char* word : {"ショーネン", "コーエン", "ソ", "ンー", "キャンディー"}) {
    const auto morae = SoundMoraeOf(Utf8ToUtf16(word));
    if (!morae) continue;
    EXPECT_EQ(Align(Morae(query), *morae).cost, Align(*morae, Morae(query)).cost) << word;
  }
}

TEST(SoundsLike, BoundsNeverExceedTheCost) {
  // A bound gives up above itself, never below the cost; a key's bound is never above the
  // cost of any word of that key.
  const char* words[] = {"ソーメン",   "ショーネン", "トウキョウ", "ケイキ",  "コーエン",
                         "アッ",       "ンアー",     "ウィーラー", "マッテ",  "キャンディー",
                         "セイシュン", "ソウマ",     "オオクラ",   "イイヅカ"};
  for (const char* query : words) {
    SoundsLikeScorer scorer(Morae(query));
    for (const char* word : words) {
      const auto morae = SoundMoraeOf(Utf8ToUtf16(word));
      if (!morae) continue;
      const int cost = scorer.Cost(*morae);
      const std::string key = *SoundKey(Utf8ToUtf16(word));
      EXPECT_LE(scorer.KeyBound(key), cost) << query << " ~ " << word;
      for (const int bound : {0, 30, 100, cost - 1, cost}) {
        const int bounded = scorer.Cost(*morae, bound);
        if (cost <= bound) {
          EXPECT_EQ(bounded, cost) << query << " ~ " << word << " within " << bound;
        } else {
          EXPECT_GT(bounded, bound) << query << " ~ " << word << " within " << bound;
        }
      }
    }
  }
}

TEST(SoundsLike, TypedKeyComparesVowelsOnly) {
  SoundsLikeScorer scorer(SoundMoraeOfKey("ooeN"));
  EXPECT_EQ(scorer.Cost(Morae("ソーメン")), 0);
  EXPECT_EQ(scorer.Cost(Morae("コーエン")), 0);
  EXPECT_EQ(scorer.Cost(Morae("コーナン")), 100);
}

RhymeOptions Limited(std::size_t limit) {
  RhymeOptions options;
  options.like = true;
  options.limit = limit;
  return options;
}

std::vector<std::string> Surfaces(const RhymeAnswer& answer) {
  std::vector<std::string> surfaces;
  for (const RhymeResult& result : answer.results) {
    for (const std::u16string& surface : result.surfaces) {
      surfaces.push_back(dictionary::Utf16ToUtf8(surface));
    }
  }
  return surfaces;
}

TEST(WordList, RanksByCostThenNearerLengthThenListOrder) {
  const WordList list = WordList::Parse(
      "# players\n"
      "ソーマ\n"
      "\n"
      "しょうねん\n"  // hiragana, as written
      "コーエン\n"
      "ソーメンヤ\n"
      "  ソーネン  \n"
      "ソーネン\n"  // a second line of one word adds nothing
      "ゾーメン\n"
      "ソオメン\n",  // one sound with ソーメン's spelling in the query: ranked as such
      "list.txt");
  EXPECT_EQ(list.Size(), 7u);
  const QueryAnalysis query = AnalyseQuery(u"ソーメン");
  const RhymeAnswer answer = list.Rank(query, Limited(0));
  // 0, 10 (s–z), 15 (m–n), 40 (s–sh, palatal, m–n), 70 (s–k, m against a bare vowel), 100
  // (ヤ inserted), 135 (a vowel, ン deleted).
  EXPECT_EQ(Surfaces(answer),
            (std::vector<std::string>{"ソオメン", "ゾーメン", "ソーネン", "しょうねん", "コーエン",
                                      "ソーメンヤ", "ソーマ"}));
  EXPECT_EQ(answer.total, 7u);
  EXPECT_EQ(answer.results[0].score, 100);
  EXPECT_EQ(answer.results[0].matching, 4);
  EXPECT_EQ(answer.results[3].reading, u"しょうねん");
  EXPECT_EQ(answer.results[4].score, 82);  // 100 less 70 / 4 morae, rounded

  // The limit keeps the best; ties go to the nearer length, then to the list's order.
  EXPECT_EQ(Surfaces(list.Rank(query, Limited(2))),
            (std::vector<std::string>{"ソオメン", "ゾーメン"}));
  // All three cost 100 (a vowel, or a mora more).
  const WordList ties = WordList::Parse("カミヤ\nカモ\nカメ\n", "ties.txt");
  EXPECT_EQ(Surfaces(ties.Rank(AnalyseQuery(u"カミ"), Limited(0))),
            (std::vector<std::string>{"カモ", "カメ", "カミヤ"}));
  EXPECT_EQ(Surfaces(ties.Rank(AnalyseQuery(u"カミ"), Limited(2))),
            (std::vector<std::string>{"カモ", "カメ"}));

  RhymeOptions four = Limited(0);
  four.min_morae = four.max_morae = 4;
  EXPECT_EQ(
      Surfaces(list.Rank(query, four)),
      (std::vector<std::string>{"ソオメン", "ゾーメン", "ソーネン", "しょうねん", "コーエン"}));
  EXPECT_EQ(list.Rank(query, four).total, 5u);
}

TEST(WordList, ReadsOtherTextWithMeCab) {
  const WordList list = WordList::Parse("少年\n公園\n", "list.txt");
  EXPECT_EQ(Surfaces(list.Rank(AnalyseQuery(u"ソーメン"), Limited(0))),
            (std::vector<std::string>{"少年", "公園"}));
}

TEST(WordList, UnreadableLinesAndFilesAreNamedErrors) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"アイ\n\xff\xfe\n", "list.txt:2: the line is not UTF-8 text"},
      {"アイ\n# note\nーア\n", "list.txt:3: \"ーア\" has no sound"},
      {"!?\n", "list.txt:1: \"!?\" has no sound"},
  };
  for (const auto& c : cases) {
    try {
      WordList::Parse(c.text, "list.txt");
      ADD_FAILURE() << c.message;
    } catch (const RhymeError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
    }
  }
  EXPECT_THROW(WordList::Read("/nonexistent/words.txt"), RhymeError);
}

// The dictionary ranking reads only the keys whose least cost can still make the list; what it
// lists must be the first rows of the ranking that reads every key (no limit).
void ExpectLimitedListsLeadTheWhole(const RhymeIndex& index, const char16_t* text,
                                    std::initializer_list<std::size_t> limits) {
  const QueryAnalysis query = AnalyseQuery(text);
  for (const bool all : {false, true}) {
    RhymeOptions options = Limited(0);
    options.proper = options.forms = all;
    const RhymeAnswer whole = index.Search(query, options);
    ASSERT_FALSE(whole.results.empty());
    for (const std::size_t limit : limits) {
      options.limit = limit;
      const RhymeAnswer limited = index.Search(query, options);
      const std::size_t shown = std::min(limit, whole.results.size());
      ASSERT_EQ(limited.results.size(), shown);
      for (std::size_t i = 0; i < shown; ++i) {
        EXPECT_EQ(limited.results[i].reading, whole.results[i].reading)
            << dictionary::Utf16ToUtf8(text) << " limit " << limit << " row " << i;
        EXPECT_EQ(limited.results[i].score, whole.results[i].score);
      }
    }
  }
}

TEST(SoundsLikeIndex, LimitedListsAreTheFirstRowsOfTheWholeRanking) {
  const std::string fixture = std::string(TOVANEL_TEST_DATA) + "/rhymeindex_sjis.csv";
  const std::shared_ptr<const RhymeIndex> index = RhymeIndex::Build(
      dictionary::LoadSearchText(fixture), dictionary::CommonnessFilePath(fixture));
  // Near and far queries: the far ones need several rounds of key bounds.
  for (const char16_t* text :
       {u"ソーメン", u"ラーメン", u"oooo", u"ありがとうございます", u"眠れない夜を越えて", u"ア"}) {
    ExpectLimitedListsLeadTheWhole(*index, text, {1, 2, 3, 5, 8, 13, 21, 34});
  }
  // The query's own word is left out: そうめん (素麺) is in the fixture.
  const RhymeAnswer soumen = index->Search(AnalyseQuery(u"素麺"), Limited(0));
  for (const RhymeResult& result : soumen.results) EXPECT_NE(result.reading, u"そうめん");
}

// The same on the full dictionary with its commonness, where rows of many costs and weights
// compete for the last places of a list.
TEST(SoundsLikeIndex, FullDictionaryLimitedListsLeadTheWhole) {
  const std::string path = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  const std::shared_ptr<const RhymeIndex> index =
      RhymeIndex::Build(dictionary::LoadSearchText(path), dictionary::CommonnessFilePath(path));
  for (const char16_t* text : {u"ソーメン", u"あ"}) {
    ExpectLimitedListsLeadTheWhole(*index, text, {1, 10, 57, 100});
  }
}

}  // namespace
}  // namespace tovanel::rhyme
