// The query's own words, as the word list and the pairs leave them out: the whole query and
// its last word in every spelling, and that word's compounds, but no other word that ends in
// its kana or sounds near it.
#include "rhyme/ownwords.h"

#include "dictionary/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel::rhyme::detail {
namespace {

struct Word {
  std::u16string surface;
  std::u16string reading;
};

struct OwnCase {
  const char* name;
  std::vector<Token> query;  // as MeCab reads it
  std::vector<Word> own;
  std::vector<Word> others;
};

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

// A content word and a particle or auxiliary leaning on the word before it.
Token W(std::u16string surface, std::u16string pronunciation, std::u16string reading = u"") {
  return {std::move(surface), std::move(pronunciation), false, std::move(reading)};
}
Token A(std::u16string surface, std::u16string pronunciation) {
  return {std::move(surface), std::move(pronunciation), true, {}};
}

class OwnWordsTest : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnWordsTest, LeavesOutTheOwnWordsOnly) {
  const OwnCase& c = GetParam();
  QueryAnalysis query;
  query.tokens = c.query;
  const OwnWords own(query);
  for (const Word& word : c.own) {
    EXPECT_TRUE(own.Contain(word.surface, word.reading)) << dictionary::Utf16ToUtf8(word.surface);
  }
  for (const Word& word : c.others) {
    EXPECT_FALSE(own.Contain(word.surface, word.reading)) << dictionary::Utf16ToUtf8(word.surface);
  }
}

const Word kToui{u"遠い", u"トオイ"};
const Word kHiraganaToui{u"とおい", u"トオイ"};
const Word kHodotoui{u"程遠い", u"ホドトオイ"};
const Word kToi{u"問い", u"トイ"};
const Word kToori{u"通り", u"トオリ"};
const Word kYume{u"夢", u"ユメ"};

INSTANTIATE_TEST_SUITE_P(
    Queries, OwnWordsTest,
    testing::Values(
        // The reading is compared, not the pronunciation (トーイ): read トオイ as written.
        OwnCase{"Word",
                {W(u"遠い", u"トーイ", u"トオイ")},
                {kToui, kHiraganaToui, kHodotoui},
                {kToi, kToori}},
        OwnCase{"Phrase",
                {W(u"夢", u"ユメ"), A(u"は", u"ワ"), W(u"遠い", u"トーイ", u"トオイ")},
                {kToui, kHiraganaToui, kHodotoui, {u"夢は遠い", u"ユメハトオイ"}},
                {kToi, kToori, kYume}},
        OwnCase{"LineEndingInAVerb",
                {W(u"眠れ", u"ネムレ"), A(u"ない", u"ナイ"), W(u"夜", u"ヨル"), A(u"に", u"ニ"),
                 W(u"君", u"キミ"), A(u"を", u"ヲ"), W(u"想う", u"オモウ")},
                {{u"想う", u"オモウ"}, {u"思う", u"オモウ"}, {u"おもう", u"オモウ"}},
                {{u"重い", u"オモイ"}, {u"襲う", u"オソウ"}, {u"君", u"キミ"}, {u"夜", u"ヨル"}}},
        // The last word takes in what leans on it: 夜に, not 夜 alone.
        OwnCase{"LastWordWithItsParticle",
                {W(u"眠れ", u"ネムレ"), A(u"ない", u"ナイ"), W(u"夜", u"ヨル"), A(u"に", u"ニ")},
                {{u"夜に", u"ヨルニ"}, {u"眠れない夜に", u"ネムレナイヨルニ"}},
                {{u"夜", u"ヨル"}, {u"眠れない", u"ネムレナイ"}}},
        OwnCase{"Loanword",
                {W(u"ラーメン", u"ラーメン")},
                {{u"ラーメン", u"ラーメン"},
                 {u"らーめん", u"ラーメン"},
                 {u"塩ラーメン", u"シオラーメン"}},
                {{u"ザーメン", u"ザーメン"}, {u"メン", u"メン"}}},
        // Kana alone ends many words that are none of its compounds.
        OwnCase{"HiraganaWord",
                {W(u"ない", u"ナイ")},
                {{u"無い", u"ナイ"}, {u"ない", u"ナイ"}},
                {{u"少ない", u"スクナイ"}, {u"切ない", u"セツナイ"}}},
        // Spelling variants of a reading are one (トウ, トー); エイ and エー are not.
        OwnCase{"SpokenVariants",
                {W(u"東京", u"トーキョー", u"トウキョウ")},
                {{u"トーキョー", u"トーキョー"}},
                {{u"特許", u"トッキョ"}}},
        OwnCase{"LongE",
                {W(u"ケーキ", u"ケーキ")},
                {{u"ケーキ", u"ケーキ"}, {u"チーズケーキ", u"チーズケーキ"}},
                {{u"景気", u"ケイキ"}}},
        // A key typed as letters is no word.
        OwnCase{"Key", {}, {}, {{u"ラーメン", u"ラーメン"}, {u"", u""}}}),
    [](const testing::TestParamInfo<OwnCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tovanel::rhyme::detail
