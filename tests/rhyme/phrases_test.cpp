#include "rhyme/phrases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovanel::rhyme {
namespace {

// Lines in the order of their bytes, as make-commonness writes them.
constexpr const char* kPhrases =
    "夢\tが\t叶う\t-600\tユメ\tカナウ\n"
    "夢\tの\t中\t-574\tユメ\tナカ\n"
    "心\tの\t中\t-552\tココロ\tナカ\n"
    "青い\t\t空\t-610\tアオイ\tソラ\n";

TEST(PhraseTable, FindsPhrasesByTheirWordsAndParticleAndReadsEachWithItsReadings) {
  const PhraseTable table = PhraseTable::Parse(kPhrases);
  ASSERT_EQ(table.Size(), 4u);
  EXPECT_EQ(table.Find(u"心", u"の", u"中"), -552);
  EXPECT_EQ(table.Find(u"夢", u"の", u"中"), -574);
  EXPECT_EQ(table.Find(u"青い", u"", u"空"), -610);
  EXPECT_EQ(table.Find(u"夢", u"が", u"中"), std::nullopt);    // the particle counts
  EXPECT_EQ(table.Find(u"夢", u"の", u"中身"), std::nullopt);  // the whole word, no prefix
  EXPECT_EQ(table.Find(u"町", u"が", u"党"), std::nullopt);
  std::vector<std::string> seen;
  table.ForEach([&](const Phrase& phrase) {
    seen.push_back(std::string(phrase.first) + "|" + std::string(phrase.particle) + "|" +
                   std::string(phrase.second) + "|" + std::to_string(phrase.weight) + "|" +
                   std::string(phrase.first_reading) + "|" + std::string(phrase.second_reading));
  });
  EXPECT_EQ(seen,
            (std::vector<std::string>{"夢|が|叶う|-600|ユメ|カナウ", "夢|の|中|-574|ユメ|ナカ",
                                      "心|の|中|-552|ココロ|ナカ", "青い||空|-610|アオイ|ソラ"}));
}

TEST(PhraseTable, ALineOfAnotherFormOrOutOfOrderIsNoList) {
  const std::vector<std::string> lists = {
      "夢\tの\t中\tユメ\tナカ\n",                                    // no weight
      "夢\tの\t中\tmany\tユメ\tナカ\n",                              // not a number
      "夢\tの\t中\t-1\n",                                            // no readings
      "夢\tの\t中\t-1\tユメ\t\n",                                    // an empty reading
      "\tの\t中\t-1\t\tナカ\n",                                      // half a phrase
      "夢\tの\t中\t-1\tユメ\tナカ\tx\n",                             // a field more
      "心\tの\t中\t-1\tココロ\tナカ\n夢\tの\t中\t-1\tユメ\tナカ\n",  // out of order
      ""};
  for (const std::string& list : lists) EXPECT_EQ(PhraseTable::Parse(list).Size(), 0u) << list;
  EXPECT_EQ(PhraseTable::Parse("夢\tの\t中\t-1\tユメ\tナカ").Size(), 1u);  // the last unended
}

}  // namespace
}  // namespace tovanel::rhyme
