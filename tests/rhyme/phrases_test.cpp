#include "rhyme/phrases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovanel::rhyme {
namespace {

// Lines in the order of their bytes, as make-commonness writes them.
constexpr const char* kPhrases =
    "\tの\t中\t-200\n"
    "夢\tが\t叶う\t-600\n"
    "夢\tの\t中\t-574\n"
    "心\tの\t中\t-552\n"
    "胸\tの\t\t-500\n"
    "青い\t\t空\t-610\n";

TEST(PhraseTable, FindsPhrasesByTheirWordsAndParticle) {
  const PhraseTable table = PhraseTable::Parse(kPhrases);
  ASSERT_EQ(table.Size(), 6u);
  EXPECT_EQ(table.Find(u"心", u"の", u"中"), -552);
  EXPECT_EQ(table.Find(u"夢", u"の", u"中"), -574);
  EXPECT_EQ(table.Find(u"青い", u"", u"空"), -610);
  EXPECT_EQ(table.Find(u"夢", u"が", u"中"), std::nullopt);    // the particle counts
  EXPECT_EQ(table.Find(u"夢", u"の", u"中身"), std::nullopt);  // the whole word, no prefix
  EXPECT_EQ(table.Find(u"町", u"が", u"党"), std::nullopt);
  std::vector<std::pair<std::u16string, int>> after;
  table.ForEachAfter(u"夢", u"の", [&](std::u16string_view second, int weight) {
    after.emplace_back(second, weight);
  });
  EXPECT_EQ(after, (std::vector<std::pair<std::u16string, int>>{{u"中", -574}}));
  // 胸 の 中, not in the list, estimated from its halves, as the model backs off; a phrase the
  // list holds is its own figure.
  EXPECT_EQ(table.Find(u"胸", u"の", u"中"), std::nullopt);
  EXPECT_EQ(table.Estimate(u"胸", u"の", u"中"), -700);
  EXPECT_EQ(table.Estimate(u"夢", u"の", u"中"), -574);
  EXPECT_EQ(table.Estimate(u"胸", u"の", u"空"), std::nullopt);  // no half for の 空
  EXPECT_EQ(table.Estimate(u"胸", u"", u"中"), std::nullopt);    // halves only with a particle
}

TEST(PhraseTable, ALineOfAnotherFormOrOutOfOrderIsNoList) {
  EXPECT_EQ(PhraseTable::Parse("夢\tの\t中\n").Size(), 0u);                      // no weight
  EXPECT_EQ(PhraseTable::Parse("夢\tの\t中\tmany\n").Size(), 0u);                // not a number
  EXPECT_EQ(PhraseTable::Parse("心\tの\t中\t-1\n夢\tの\t中\t-1\n").Size(), 0u);  // out of order
  EXPECT_EQ(PhraseTable::Parse("").Size(), 0u);
  EXPECT_EQ(PhraseTable::Parse("夢\tの\t中\t-1").Size(), 1u);  // the last line unended
}

}  // namespace
}  // namespace tovanel::rhyme
