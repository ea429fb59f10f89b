// The rules of two-word rhymes on a small dictionary and phrase list written for them: only
// phrases the list holds, which words may be in one, how long a phrase may be, how often one
// word may be listed, and that the total counts what is listed.
#include "rhyme/phrases.h"
#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tovanel::rhyme {
namespace {

// Every word with the same cost and weight: the order is the phrase list's and the rhyme's.
constexpr const char16_t* kLines[] = {
    u"昼寝,名詞,一般,*,*,*,*,昼寝,ヒルネ,ヒルネ,",          // iue
    u"連れ,名詞,一般,*,*,*,*,連れ,ツレ,ツレ,",              // ue
    u"受け,名詞,一般,*,*,*,*,受け,ウケ,ウケ,",              // ue
    u"胸,名詞,一般,*,*,*,*,胸,ムネ,ムネ,",                  // ue, one kanji
    u"ゆめ,名詞,一般,*,*,*,*,ゆめ,ユメ,ユメ,",              // the query's word in kana
    u"お昼寝,名詞,一般,*,*,*,*,お昼寝,オヒルネ,オヒルネ,",  // two morae before the target
    u"夕方昼寝,名詞,一般,*,*,*,*,夕方昼寝,ユーガタヒルネ,ユウガタヒルネ,",  // five before
    u"邪魔,名詞,一般,*,*,*,*,邪魔,ジャマ,ジャマ,",                          // aa
    u"中,名詞,一般,*,*,*,*,中,ナカ,ナカ,",                                  // aa, one kanji
    u"なか,名詞,一般,*,*,*,*,なか,ナカ,ナカ,",                          // the query's word in kana
    u"なら,名詞,一般,*,*,*,*,なら,ナラ,ナラ,",                          // 楢 in kana, and also
    u"なら,助動詞,*,*,*,特殊・ダ,仮定形,だ,ナラ,ナラ,",                 // an auxiliary's form
    u"様,名詞,接尾,人名,*,*,*,様,サマ,サマ,",                           // a suffix
    u"さま,名詞,接尾,人名,*,*,*,さま,サマ,サマ,",                       // a suffix in kana
    u"町,名詞,一般,*,*,*,*,町,マチ,マチ,",                              // ai, one kanji
    u"党,名詞,一般,*,*,*,*,党,トー,トウ,",                              // oo, one kanji
    u"ラマ,名詞,一般,*,*,*,*,ラマ,ラマ,ラマ,",                          // aa
    u"叶う,動詞,自立,*,*,五段・ワ行促音便,基本形,叶う,カナウ,カナウ,",  // aau
    u"二つ,名詞,数,*,*,*,*,二つ,フタツ,フタツ,",                        // a numeral
};

// A dictionary file of kLines (Shift-JIS, CR LF) with its commonness file beside it.
class PairsDictionary : public testing::Test {
 protected:
  void SetUp() override {
    m_folder =
        std::filesystem::path(testing::TempDir()) / ("tovanel-pairs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    const std::string path = (m_folder / "dic.csv").string();
    std::u16string text;
    std::vector<dictionary::CommonnessRecord> records;
    for (const std::u16string_view line : kLines) {
      text += line;
      text += u"\r\n";
      const std::u16string_view body = line.substr(0, line.size() - 1);
      records.push_back(
          {body.substr(0, body.find(u',')), body.substr(body.rfind(u',') + 1), 4000, -400});
    }
    dictionary::WriteFile(path, dictionary::EncodeShiftJis(text));
    dictionary::WriteFile(dictionary::CommonnessFilePath(path),
                          dictionary::CommonnessBytes(records));
    m_index = RhymeIndex::Build(std::make_shared<const std::u16string>(text),
                                dictionary::CommonnessFilePath(path));
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::filesystem::path m_folder;
  std::shared_ptr<const RhymeIndex> m_index;
};

// A query as MeCab would give it: its words, attached ones marked.
QueryAnalysis Query(std::vector<Token> tokens, std::u16string_view pronunciation) {
  QueryAnalysis query;
  query.tokens = std::move(tokens);
  query.morae = *SplitMorae(pronunciation);
  query.key = KeyOf(query.morae);
  return query;
}

// "reading:surface、surface …" of each pair, " | " between.
std::string Spelled(const RhymeAnswer& answer) {
  std::string text;
  for (const RhymeResult& result : answer.results) {
    if (!text.empty()) text += " | ";
    text += dictionary::Utf16ToUtf8(result.reading) + ":";
    for (std::size_t i = 0; i < result.surfaces.size(); ++i)
      text += (i ? "、" : "") + dictionary::Utf16ToUtf8(result.surfaces[i]);
  }
  return text;
}

// The phrase list: lines in the order of their bytes, as make-commonness writes them.
std::string List(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Case {
  const char* name;
  std::vector<std::string> phrases;  // "first TAB particle TAB second TAB weight TAB …"
  const char* shown;                 // the pairs listed, best first
};

class PairRules : public PairsDictionary, public testing::WithParamInterface<Case> {};

TEST_P(PairRules, ListsOnlyThePhrasesThatKeepEveryRule) {
  const Case& c = GetParam();
  const PhraseTable phrases = PhraseTable::Parse(List(c.phrases));
  ASSERT_EQ(phrases.Size(), c.phrases.size());
  RhymeOptions options;
  options.pairs = true;
  const QueryAnalysis yume_no_naka =
      Query({{u"夢", u"ユメ"}, {u"の", u"ノ", true}, {u"中", u"ナカ"}}, u"ユメノナカ");
  const RhymeAnswer answer = m_index->Search(yume_no_naka, options, phrases);
  EXPECT_EQ(Spelled(answer), c.shown);
  // The total counts what is listed, and a limit cuts the list, not the count.
  EXPECT_EQ(answer.total, answer.results.size());
  options.limit = 1;
  const RhymeAnswer first = m_index->Search(yume_no_naka, options, phrases);
  EXPECT_EQ(first.total, answer.total);
  EXPECT_EQ(first.results.size(), std::min<std::size_t>(1, answer.total));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PairRules,
    testing::Values(
        // The likelier phrase first, a hundredfold being one step; within a step the better
        // rhyme (ヒルネ's ネ is nearer ユメ's メ than ツレ's レ).
        Case{"LikelierPhraseFirst",
             {"昼寝\tの\t邪魔\t-750\tヒルネ\tジャマ", "連れ\tの\t邪魔\t-700\tツレ\tジャマ",
              "受け\tの\tラマ\t-420\tウケ\tラマ"},
             "うけ の らま:受け、の、ラマ | ひるね の じゃま:昼寝、の、邪魔 | "
             "つれ の じゃま:連れ、の、邪魔"},
        // Two rhyming words the list does not hold as a phrase are no pair (受け 邪魔, 連れ
        // の ラマ), whatever their rhyme.
        Case{"OnlyPhrasesTheListHolds",
             {"連れ\tの\t邪魔\t-750\tツレ\tジャマ"},
             "つれ の じゃま:連れ、の、邪魔"},
        // One kanji alone (胸, 中, 町, 党, 様), a suffix (さま), a word of another kind spelt
        // alike (なら) and the query's own words in any spelling (ゆめ, なか) are no word of a
        // pair, however likely the phrase: 受け の 中 and 町 が 党 are never listed.
        Case{"NoOneKanjiSuffixLookAlikeOrOwnWord",
             {"受け\tの\t中\t-300\tウケ\tナカ", "胸\tの\t邪魔\t-300\tムネ\tジャマ",
              "連れ\tの\tなら\t-300\tツレ\tナラ", "連れ\tの\tさま\t-300\tツレ\tサマ",
              "連れ\tの\t様\t-300\tツレ\tサマ", "ゆめ\tの\tラマ\t-300\tユメ\tラマ",
              "受け\tの\tなか\t-300\tウケ\tナカ", "町\tが\t党\t-300\tマチ\tトウ",
              "受け\tの\t邪魔\t-900\tウケ\tジャマ"},
             "うけ の じゃま:受け、の、邪魔"},
        // A phrase may begin up to three morae before the query's sound (お昼寝: two), not
        // more (夕方昼寝: five); a phrase that ends in another sound is none (受け が 叶う).
        Case{"ThePhraseEndsInTheQuerysSoundAndBeginsAtMostThreeMoraeBefore",
             {"お昼寝\tの\t邪魔\t-600\tオヒルネ\tジャマ",
              "夕方昼寝\tの\t邪魔\t-300\tユウガタヒルネ\tジャマ",
              "受け\tが\t叶う\t-300\tウケ\tカナウ"},
             "おひるね の じゃま:お昼寝、の、邪魔"},
        // No word in more than two pairs: the third phrase with 邪魔 (連れ の 邪魔, its rhyme
        // the furthest) is left out, not moved down, so the list and its count agree.
        Case{"NoWordInMoreThanTwoPairs",
             {"連れ\tの\t邪魔\t-500\tツレ\tジャマ", "受け\tの\t邪魔\t-520\tウケ\tジャマ",
              "昼寝\tの\t邪魔\t-540\tヒルネ\tジャマ", "昼寝\tの\tラマ\t-900\tヒルネ\tラマ"},
             "ひるね の じゃま:昼寝、の、邪魔 | うけ の じゃま:受け、の、邪魔 | "
             "ひるね の らま:昼寝、の、ラマ"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ラマ の ラマ: one word twice is no pair, from a list or without one (where noun の noun
// could be a phrase).
TEST_F(PairsDictionary, OneWordTwiceIsNoPair) {
  RhymeOptions options;
  options.pairs = true;
  const QueryAnalysis query =
      Query({{u"ダマ", u"ダマ"}, {u"の", u"ノ", true}, {u"ダマ", u"ダマ"}}, u"ダマノダマ");
  const PhraseTable phrases = PhraseTable::Parse(List({"ラマ\tの\tラマ\t-300\tラマ\tラマ"}));
  EXPECT_EQ(Spelled(m_index->Search(query, options, phrases)), "");
  // Without a list, the pairs of words that could make a phrase (noun の noun), never one
  // word twice, nor two nouns side by side.
  const std::string unlisted = Spelled(m_index->Search(query, options, PhraseTable()));
  EXPECT_NE(unlisted.find("じゃま の らま:邪魔、の、ラマ"), std::string::npos) << unlisted;
  EXPECT_EQ(unlisted.find("ラマ、の、ラマ"), std::string::npos) << unlisted;
  EXPECT_EQ(Spelled(m_index->Search(Query({{u"ダマダマ", u"ダマダマ"}}, u"ダマダマ"), options,
                                    PhraseTable())),
            "");
}

}  // namespace
}  // namespace tovanel::rhyme
