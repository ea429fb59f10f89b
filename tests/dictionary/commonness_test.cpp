#include "dictionary/commonness.h"

#include "dictionary/mecabimporter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tovanel::dictionary {
namespace {

TEST(CommonnessFilePath, ReplacesTheExtensionBesideTheDictionary) {
  EXPECT_EQ(CommonnessFilePath("dic/naist-jdic_sjis.csv"), "dic/naist-jdic_sjis.cost");
  EXPECT_EQ(CommonnessFilePath("/a/b/words"), "/a/b/words.cost");
  EXPECT_EQ(CommonnessFilePath("/a.d/words"), "/a.d/words.cost");
  EXPECT_EQ(CommonnessFilePath("/a/.hidden"), "/a/.hidden.cost");
  EXPECT_EQ(CommonnessFilePath("x.txt"), "x.cost");
}

TEST(CommonnessTable, FindsByLineNumberElseBySurfaceAndReading) {
  CommonnessTable table = CommonnessTable::FromBytes(CommonnessBytes({
      {u"素麺", u"ソウメン", 5543},
      {u"謎々", u"ナゾナゾ", std::nullopt},  // no cost, but keeps the next record on line 2
      {u"公園", u"コウエン", 3000},
      {u"公園", u"コウエン", 2500},
      {u"東京", u"トウキョウ", -120},
  }));
  // In step with the imported dictionary's lines.
  EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), 5543);
  EXPECT_EQ(table.Find(2, u"公園", u"コウエン"), 3000);
  EXPECT_EQ(table.Find(1, u"謎々", u"ナゾナゾ"), std::nullopt);
  // A merged dictionary has other line numbers: the lowest cost of surface and reading.
  EXPECT_EQ(table.Find(7, u"公園", u"コウエン"), 2500);
  EXPECT_EQ(table.Find(0, u"東京", u"トウキョウ"), -120);
  // Surface and reading are told apart, not just joined.
  EXPECT_EQ(table.Find(0, u"素麺", u"ソーメン"), std::nullopt);
  EXPECT_EQ(table.Find(0, u"素麺ソ", u"ウメン"), std::nullopt);
  EXPECT_EQ(table.Find(99, u"無い", u"ナイ"), std::nullopt);
}

TEST(CommonnessTable, MissingOrMalformedFileMeansNoCosts) {
  EXPECT_TRUE(CommonnessTable::Load("/nonexistent/dic.cost").Empty());
  const std::string bytes = CommonnessBytes({{u"素麺", u"ソウメン", 5543}});
  EXPECT_FALSE(CommonnessTable::FromBytes(bytes).Empty());
  EXPECT_TRUE(CommonnessTable::FromBytes(bytes.substr(0, bytes.size() - 1)).Empty());
  EXPECT_TRUE(CommonnessTable::FromBytes("素麺,ソウメン,5543\r\n").Empty());
  CommonnessTable empty;
  EXPECT_EQ(empty.Find(0, u"素麺", u"ソウメン"), std::nullopt);
}

TEST(MecabImporter, KeepsTheLowestCostOfEachWrittenLineInLineOrder) {
  MecabImporter importer(InputEncoding::kUtf8);
  importer.AddFile(
      "そうめん,1285,1285,6000,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン\n"
      "公園,1285,1285,4000,名詞,一般,*,*,*,*,公園,コウエン,コーエン\n"
      "そうめん,1280,1280,5543,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン\n"
      "そうめん,1280,1280,7000,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン\n"
      "謎,1285,1285,x,名詞,一般,*,*,*,*,謎,ナゾ,ナゾ\n");
  ASSERT_EQ(importer.Lines().size(), 3u);
  EXPECT_EQ(importer.CommonnessBytes(), CommonnessBytes({{u"そうめん", u"ソウメン", 5543},
                                                         {u"公園", u"コウエン", 4000},
                                                         {u"謎", u"ナゾ", std::nullopt}}));
}

}  // namespace
}  // namespace tovanel::dictionary
