#include "dictionary/commonness.h"

#include "dictionary/encoding.h"
#include "dictionary/mecabimporter.h"
#include "dictionary/stringlist.h"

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

std::string Sjis(std::u16string_view text) { return EncodeShiftJis(text); }

TEST(CommonnessTable, FindsByLineNumberElseBySurfaceAndReading) {
  CommonnessTable table = CommonnessTable::FromBytes(
      Sjis(u"素麺,ソウメン,5543\r\n"
           u"謎々,ナゾナゾ,\r\n"  // no cost, but keeps the next record on line 2
           u"公園,コウエン,3000\r\n"
           u"公園,コウエン,2500\r\n"
           u"壊れた record\r\n"
           u"東京,トウキョウ,-120\r\n"));
  // In step with the imported dictionary's lines.
  EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), 5543);
  EXPECT_EQ(table.Find(2, u"公園", u"コウエン"), 3000);
  EXPECT_EQ(table.Find(1, u"謎々", u"ナゾナゾ"), std::nullopt);
  // A merged dictionary has other line numbers: the lowest cost of surface and reading.
  EXPECT_EQ(table.Find(7, u"公園", u"コウエン"), 2500);
  EXPECT_EQ(table.Find(0, u"東京", u"トウキョウ"), -120);
  EXPECT_EQ(table.Find(0, u"素麺", u"ソーメン"), std::nullopt);
  EXPECT_EQ(table.Find(99, u"無い", u"ナイ"), std::nullopt);
}

TEST(CommonnessTable, MissingFileMeansNoCosts) {
  CommonnessTable table = CommonnessTable::Load("/nonexistent/dic.cost");
  EXPECT_TRUE(table.Empty());
  EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), std::nullopt);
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
  EXPECT_EQ(importer.CommonnessText(),
            Sjis(u"そうめん,ソウメン,5543\r\n公園,コウエン,4000\r\n謎,ナゾ,\r\n"));
  CommonnessTable table = CommonnessTable::FromBytes(importer.CommonnessText());
  EXPECT_EQ(table.Find(1, u"公園", u"コウエン"), 4000);
}

}  // namespace
}  // namespace tovanel::dictionary
