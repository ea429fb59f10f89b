#include "rhyme/query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace tovanel::rhyme {
namespace {

bool HaveNaistJdic() { return std::filesystem::exists("/var/lib/mecab/dic/naist-jdic/sys.dic"); }

TEST(AnalyseQuery, ReadsKeysAsTyped) {
  struct Case {
    std::u16string_view query;
    const char* key;
  };
  const Case cases[] = {
      {u"OUEん", "oueN"},
      {u"ooeN", "ooeN"},
      {u"aaeN", "aaeN"},
      {u"AaEe", "aaee"},
      {u"oッo", "oQo"},
      {u"oっo", "oQo"},
      {u"OQO", "oQo"},
      {u"Aン", "aN"},
      {u"aー", "aa"},
      {u"oNー", "oNo"},
      {u"aQーー", "aQaa"},
      {u"N", "N"},
      {u" OUEん ", "oueN"},
      {u"\u3000ooo", "ooo"},
      // Lower-case n and q are letters like the lower-case vowels.
      {u"ooen", "ooeN"},
      {u"oqo", "oQo"},
      {u"n", "N"},
      // Full-width letters, as an input method types them, and half-width ﾝ ｯ ｰ.
      {u"ＡＩＵＥＯ", "aiueo"},
      {u"ＯＵＥＮ", "oueN"},
      {u"ｏｑｏ", "oQo"},
      {u"oﾝｰ", "oNo"},
      {u"aｯa", "aQa"},
      // A line break around the query is trimmed like a space.
      {u"\nooo\r\n", "ooo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.query)));
    EXPECT_TRUE(IsKeyQuery(c.query));
    const QueryAnalysis analysis = AnalyseQuery(c.query, "/nonexistent");  // needs no MeCab
    EXPECT_EQ(analysis.key, c.key);
    EXPECT_EQ(analysis.MoraCount(), static_cast<int>(std::string_view(c.key).size()));
    EXPECT_TRUE(analysis.tokens.empty());
  }
}

TEST(AnalyseQuery, OtherTextIsNoKey) {
  for (const std::u16string_view text :
       {u"東京", u"そうめん", u"ソーメン", u"OUE ん", u"ka", u"ＫＡ", u"ｶ", u""}) {
    EXPECT_FALSE(IsKeyQuery(text)) << testing::PrintToString(std::u16string(text));
  }
}

TEST(AnalyseQuery, RejectsQueriesWithoutMorae) {
  for (const std::u16string_view query : {u"", u"   ", u"\u3000", u"ー", u"ーa", u"Nー"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(query)));
    EXPECT_THROW(AnalyseQuery(query, "/nonexistent"), RhymeError);
  }
}

// A ー with no vowel before it says so, in a key and in text read with MeCab.
TEST(AnalyseQuery, LongMarkWithoutVowelSaysWhy) {
  const std::pair<std::u16string_view, const char*> cases[] = {
      {u"ーa", "\"ーa\" begins with ー, which has no vowel before it to lengthen"},
      {u"Nー", "ー in \"Nー\" has no vowel before it to lengthen (ン and ッ have none)"},
      {u"ーあ", "\"ーあ\" begins with ー, which has no vowel before it to lengthen"},
      {u"ッーか", "ー in \"ッーか\" has no vowel before it to lengthen (ン and ッ have none)"},
  };
  for (const auto& [query, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(query)));
    if (!IsKeyQuery(query) && !HaveNaistJdic()) continue;
    try {
      AnalyseQuery(query);
      ADD_FAILURE() << "no error";
    } catch (const RhymeError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST(AnalyseQuery, TextNeedsMecabsDictionary) {
  try {
    AnalyseQuery(u"東京", "/nonexistent/mecab-dictionary");
    FAIL() << "no error";
  } catch (const RhymeError& error) {
    EXPECT_NE(std::string(error.what()).find("MeCab's dictionary is missing"), std::string::npos)
        << error.what();
  }
}

TEST(AnalyseQuery, ReadsTextWithMecab) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  struct Case {
    std::u16string_view text;
    std::u16string pronunciations;  // of the tokens, joined by "|"
    const char* key;
    int last_word_morae;  // of the last word with what leans on it
  };
  const Case cases[] = {
      {u"東京", u"トーキョー", "oooo", 4},
      {u"ラーメン", u"ラーメン", "aaeN", 4},
      {u"ちょっと", u"チョット", "oQo", 3},
      // Punctuation is skipped; every word's pronunciation counts, not its reading.
      {u"東京、大阪。", u"トーキョー|オーサカ", "ooooooaa", 4},
      {u"眠れない夜", u"ネムレ|ナイ|ヨル", "eueaiou", 2},
      // An auxiliary leans on the verb before it.
      {u"愛してる", u"アイシ|テル", "aiieu", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const QueryAnalysis analysis = AnalyseQuery(c.text);
    std::u16string joined;
    for (const Token& token : analysis.tokens) {
      if (!joined.empty()) joined += u'|';
      joined += token.pronunciation;
    }
    EXPECT_EQ(joined, c.pronunciations);
    EXPECT_EQ(analysis.key, c.key);
    EXPECT_EQ(KeyOf(analysis.morae), c.key);
    EXPECT_EQ(analysis.LastWordMorae(), c.last_word_morae);
  }
  // A key is one word.
  EXPECT_EQ(AnalyseQuery(u"eueaiou").LastWordMorae(), 7);
}

// Regression: らーめん failed with "MeCab gives no pronunciation for ー", and so did every
// half-typed word while the window searched as the user typed.
TEST(AnalyseQuery, KanaMecabDoesNotKnowSoundsAsWritten) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const std::pair<std::u16string_view, const char*> cases[] = {{u"らーめん", "aaeN"},
                                                               {u"ラーメ", "aae"},
                                                               {u"とーきょー", "oooo"},
                                                               {u"東京のらーめん", "oooooaaeN"}};
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    EXPECT_EQ(AnalyseQuery(text).key, key);
  }
}

// Half-width katakana (ｶｰﾃﾝ, with ﾞ and ﾟ joining the kana before them) reads as its
// ordinary form.
TEST(AnalyseQuery, HalfWidthKatakanaReadsAsItsOrdinaryForm) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const std::pair<std::u16string_view, const char*> cases[] = {
      {u"ｶｰﾃﾝ", "aaeN"}, {u"ｶﾞｯﾂ", "aQu"}, {u"ﾎﾟｯﾌﾟ", "oQu"}, {u"ﾃﾞｰﾀ", "eea"}};
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    const QueryAnalysis analysis = AnalyseQuery(text);
    EXPECT_EQ(analysis.key, key);
    std::u16string surfaces;
    for (const Token& token : analysis.tokens) surfaces += token.surface;
    EXPECT_EQ(surfaces.find_first_of(u"ｦｧｨｩｪｫｬｭｮｯｰｱﾝﾞﾟ"), std::u16string::npos);
  }
}

TEST(AnalyseQuery, NamesTheTokenWithoutPronunciation) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  try {
    AnalyseQuery(u"東京xyzzy");
    FAIL() << "no error";
  } catch (const RhymeError& error) {
    EXPECT_NE(std::string(error.what()).find("xyzzy"), std::string::npos) << error.what();
  }
}

std::u16string Spelled(const std::vector<Token>& tokens) {
  std::u16string out;
  for (const Token& token : tokens) {
    if (!out.empty()) out += u'|';
    out += token.surface + u' ' + token.pronunciation;
  }
  return out;
}

TEST(KnownReadings, ReadsSurfaceTabReadingLinesAndNothingElse) {
  const KnownReadings known = KnownReadings::Parse(
      "季節\tキセツ\n"
      "no tab here\n"
      "\tキセツ\n"              // no surface
      "日本語\tnihongo\n"       // no sound
      "大丈夫\tダイジョーブ");  // the last line without its line break
  EXPECT_EQ(known.Size(), 2u);
  ASSERT_NE(known.Find(u"季節"), nullptr);
  EXPECT_EQ(*known.Find(u"季節"), u"キセツ");
  EXPECT_NE(known.Find(u"大丈夫"), nullptr);
  EXPECT_EQ(known.Find(u"日本語"), nullptr);
  EXPECT_EQ(known.Find(u"季"), nullptr);
}

TEST(JoinKnownWords, JoinsRunsThatSpellAKnownWordLongestFirst) {
  const KnownReadings known = KnownReadings::Parse("季節\tキセツ\n季節風\tキセツフー\nABCDE\tア\n");
  const auto tokens = [](std::initializer_list<std::pair<std::u16string, std::u16string>> list) {
    std::vector<Token> out;
    for (const auto& [surface, sound] : list) out.push_back(Token{surface, sound, false});
    return out;
  };
  struct Case {
    std::vector<Token> in;
    std::u16string out;
  };
  const Case cases[] = {
      {tokens({{u"季", u"キ"}, {u"節", u"ブシ"}, {u"が", u"ガ"}}), u"季節 キセツ|が ガ"},
      {tokens({{u"この", u"コノ"}, {u"季", u"キ"}, {u"節", u"ブシ"}}), u"この コノ|季節 キセツ"},
      // The longest run that spells a word.
      {tokens({{u"季", u"キ"}, {u"節", u"ブシ"}, {u"風", u"カゼ"}}), u"季節風 キセツフー"},
      // A word MeCab knows stays its own.
      {tokens({{u"季節", u"キブシ"}}), u"季節 キブシ"},
      {tokens({{u"節", u"ブシ"}, {u"季", u"キ"}}), u"節 ブシ|季 キ"},
      // At most four tokens make one word.
      {tokens({{u"A", u"ア"}, {u"B", u"ア"}, {u"C", u"ア"}, {u"D", u"ア"}, {u"E", u"ア"}}),
       u"A ア|B ア|C ア|D ア|E ア"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Spelled(JoinKnownWords(c.in, known)), c.out) << testing::PrintToString(c.out);
  }
}

TEST(AnalyseQuery, ReadsAWordMecabSplitsByItsKnownReading) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const KnownReadings none;
  const KnownReadings known = KnownReadings::Parse("季節\tキセツ\n");
  // MeCab's dictionary has no 季節: it reads 季 + 節 (a reading of its own, not キセツ).
  EXPECT_NE(AnalyseQuery(u"季節", "", SoundModel::kSpoken, &none).key, "ieu");
  const QueryAnalysis analysis = AnalyseQuery(u"この季節", "", SoundModel::kSpoken, &known);
  EXPECT_EQ(analysis.key, "ooieu");
  EXPECT_EQ(analysis.LastWordMorae(), 3);
  EXPECT_EQ(analysis.word_class, WordClass::kOther);
  // Symbols part runs: 季 and 節 on either side of one are no word.
  EXPECT_NE(AnalyseQuery(u"季、節", "", SoundModel::kSpoken, &known).key, "ieu");
}

TEST(AnalyseQuery, ReadsNumeralsWithCountersAsSaidAndNoLongEAcrossWords) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  // With a known word 一人で, as EDICT gives it: the counted word still stands alone.
  const KnownReadings known = KnownReadings::Parse("一人で\tヒトリデ\n");
  struct Case {
    std::u16string_view text;
    std::u16string pronunciations;  // of the tokens, joined by "|"
    const char* key;
  };
  const Case cases[] = {
      {u"二人", u"フタリ", "uai"},
      {u"一人で", u"ヒトリ|デ", "ioie"},
      {u"2人", u"フタリ", "uai"},
      {u"二日", u"フツカ", "uua"},
      {u"一日中", u"イチニチ|チュー", "iiiiuu"},
      {u"四月一日", u"シガツ|ツイタチ", "iauuiai"},  // the first of the month
      // て + い stays テ・イ: e i, not a long e.
      {u"笑っていたい", u"ワラッ|テ|イ|タイ", "aaQeiai"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const QueryAnalysis analysis = AnalyseQuery(c.text, "", SoundModel::kSpoken, &known);
    std::u16string joined;
    for (const Token& token : analysis.tokens) {
      if (!joined.empty()) joined += u'|';
      joined += token.pronunciation;
    }
    EXPECT_EQ(joined, c.pronunciations);
    EXPECT_EQ(analysis.key, c.key);
  }
  // Within a word a long e stays: 先生 センセイ is e N e e.
  EXPECT_EQ(AnalyseQuery(u"先生", "", SoundModel::kSpoken, &known).key, "eNee");
}

}  // namespace
}  // namespace tovanel::rhyme
