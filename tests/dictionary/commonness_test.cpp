#include "dictionary/commonness.h"

#include "dictionary/mecabimporter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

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
      {u"公園", u"コウエン", std::nullopt},  // none of its own: its key's lowest
  }));
  // In step with the imported dictionary's lines.
  EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), 5543);
  EXPECT_EQ(table.Find(5, u"公園", u"コウエン"), 2500);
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

// Many keys, some repeated, with and without values: every look-up, by its own line and by
// another, answers as a plain scan of the records does.
TEST(CommonnessTable, LookUpsAgreeWithAScanOfTheRecords) {
  std::mt19937 random(7);
  std::vector<std::u16string> surfaces;
  std::vector<CommonnessRecord> records;
  for (int i = 0; i < 3000; ++i)
    surfaces.push_back(u"語" +
                       std::u16string(1 + i % 5, static_cast<char16_t>(u'ア' + random() % 40)));
  for (const std::u16string& surface : surfaces) {
    const auto value = [&]() -> std::optional<long> {
      if (random() % 3 == 0) return std::nullopt;
      return static_cast<long>(random() % 10000) - 5000;
    };
    records.push_back({surface, u"ヨミ", value(), value()});
  }
  const CommonnessTable table = CommonnessTable::FromBytes(CommonnessBytes(records));
  const auto best = [&](std::u16string_view surface, bool weight) {
    std::optional<long> found;
    for (const CommonnessRecord& record : records) {
      const std::optional<long>& value = weight ? record.weight : record.cost;
      if (record.surface != surface || !value) continue;
      found = !found ? value : weight ? std::max(*found, *value) : std::min(*found, *value);
    }
    return found;
  };
  for (std::size_t line = 0; line < records.size(); ++line) {
    const CommonnessRecord& record = records[line];
    const CommonnessTable::Found own = table.FindBoth(line, record.surface, u"ヨミ");
    EXPECT_EQ(own.cost, record.cost ? record.cost : best(record.surface, false)) << line;
    EXPECT_EQ(own.weight, record.weight ? record.weight : best(record.surface, true)) << line;
    const CommonnessTable::Found other =
        table.FindBoth(records.size() + line, record.surface, u"ヨミ");
    EXPECT_EQ(other.cost, best(record.surface, false)) << line;
    EXPECT_EQ(other.weight, best(record.surface, true)) << line;
  }
  EXPECT_EQ(table.FindBoth(0, u"無い", u"ナイ").cost, std::nullopt);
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

// Every way a file beside the dictionary can be no commonness file: no costs at all, never
// some of them, and one line saying which file and why (a missing file says nothing).
TEST(CommonnessTable, AnUnusableFileIsNamedAndNotHalfUsed) {
  char pattern[] = "/tmp/tovanel-cost-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string path = (folder / "words.cost").string();
  const std::string good =
      CommonnessBytes({{u"素麺", u"ソウメン", 5543, -300}, {u"公園", u"コウエン", 3000, -500}});
  std::string second_form = "TVNCOST2" + good.substr(8, good.size() - 16);
  std::string flipped = good;
  flipped[12] ^= 1;
  std::mt19937 random(7);
  std::string noise(good.size(), '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* why;  // in the warning; null: no warning, the costs read
  };
  const auto write = [&](const std::string& bytes) {
    return [&, bytes] {
      std::filesystem::remove_all(path);
      std::ofstream(path, std::ios::binary) << bytes;
    };
  };
  const Case cases[] = {
      {"sound", write(good), nullptr},
      {"sound, of the second form", write(second_form), nullptr},
      {"empty", write(""), "空です"},
      {"cut inside a record", write(good.substr(0, good.size() - 9)), "途中で切れています"},
      {"cut at a record's end", write(good.substr(0, good.size() - 16)), "壊れています"},
      {"one bit changed", write(flipped), "壊れています"},
      {"random bytes", write(noise), "この形式のファイルではありません"},
      {"the second form cut inside a record", write(second_form.substr(0, second_form.size() - 1)),
       "途中で切れています"},
      {"a folder",
       [&] {
         std::filesystem::remove_all(path);
         std::filesystem::create_directory(path);
       },
       "ファイルではありません"},
      {"a pipe",
       [&] {
         std::filesystem::remove_all(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       "ファイルではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const CommonnessTable table = CommonnessTable::Load(path);
    if (c.why == nullptr) {
      EXPECT_EQ(table.Warning(), "");
      EXPECT_EQ(table.FindWeight(1, u"公園", u"コウエン"), -500);
      continue;
    }
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), std::nullopt);
    EXPECT_NE(table.Warning().find(path), std::string::npos) << table.Warning();
    EXPECT_NE(table.Warning().find(c.why), std::string::npos) << table.Warning();
    EXPECT_EQ(table.Warning().find('\n'), std::string::npos);
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(CommonnessTable::Load(path).Warning(), "");
  // A file whose size says 0 while it has bytes (as /proc's do) changed while it was read.
  EXPECT_NE(CommonnessTable::Load("/proc/self/status").Warning().find("書き換えられました"),
            std::string::npos);
}

// The lowest storable value is a value, not "none"; a reading left empty is no word.
TEST(CommonnessTable, ExtremeValuesStayValues) {
  const CommonnessTable table = CommonnessTable::FromBytes(
      CommonnessBytes({{u"低", u"ヒクイ", LONG_MIN, LONG_MIN}, {u"高", u"タカイ", LONG_MAX, 1}}));
  EXPECT_EQ(table.Find(0, u"低", u"ヒクイ"), INT32_MIN + 1L);
  EXPECT_EQ(table.FindWeight(0, u"低", u"ヒクイ"), INT32_MIN + 1L);
  EXPECT_EQ(table.Find(1, u"高", u"タカイ"), long{INT32_MAX});
  const WeightList list = WeightList::FromText("素麺\t\t5\n\tソウメン\t5\n素麺\tそうめん\t7\n");
  EXPECT_EQ(list.skipped, 2u);
  EXPECT_EQ(list.weights.size(), 1u);
  EXPECT_EQ(list.Find(u"素麺", u"ソウメン"), 7);
}

TEST(CommonnessTable, WeightsByLineNumberElseTheHighestOfSurfaceAndReading) {
  CommonnessTable table = CommonnessTable::FromBytes(CommonnessBytes({
      {u"電話", u"デンワ", 5000, -263},
      {u"公園", u"コウエン", 3000, -500},
      {u"公園", u"コウエン", 2500, -420},
      {u"謎", u"ナゾ", 4000, std::nullopt},
  }));
  EXPECT_TRUE(table.HasWeights());
  EXPECT_EQ(table.FindWeight(0, u"電話", u"デンワ"), -263);
  EXPECT_EQ(table.FindWeight(1, u"公園", u"コウエン"), -500);
  EXPECT_EQ(table.FindWeight(9, u"公園", u"コウエン"), -420);
  // The line's own record first even where it has no weight and another record has one.
  EXPECT_EQ(table.FindWeight(3, u"謎", u"ナゾ"), std::nullopt);
  EXPECT_EQ(table.Find(3, u"謎", u"ナゾ"), 4000);
  EXPECT_EQ(table.FindWeight(0, u"公園", u"コウエン"), -420);
}

TEST(CommonnessTable, ReadsFilesOfTheFirstFormAsCostsWithoutWeights) {
  std::string first_form = "TVNCOST1";
  const std::uint64_t key = CommonnessTable::KeyOf(u"素麺", u"ソウメン");
  for (int i = 0; i < 8; ++i) first_form += static_cast<char>(key >> (8 * i) & 0xFF);
  for (const char byte : {'\xA7', '\x15', '\0', '\0'}) first_form += byte;  // 5543
  CommonnessTable table = CommonnessTable::FromBytes(first_form);
  EXPECT_EQ(table.Find(0, u"素麺", u"ソウメン"), 5543);
  EXPECT_FALSE(table.HasWeights());
  EXPECT_EQ(table.FindWeight(0, u"素麺", u"ソウメン"), std::nullopt);
}

TEST(CommonnessTable, RefusesAHugeSparseFileWithAMessageWithoutReadingIt) {
  char path[] = "/tmp/tovanel-huge-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes = CommonnessBytes({{u"素麺", u"ソウメン", 5543, -300}});
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::ftruncate(fd, off_t{100} << 30), 0);  // 100 GB, nearly all of it a hole
  ::close(fd);
  const CommonnessTable huge = CommonnessTable::Load(path);
  EXPECT_TRUE(huge.Empty());
  EXPECT_NE(huge.Warning().find(std::string("ファイル ") + path + " は大きすぎます"),
            std::string::npos)
      << huge.Warning();
  // Cut back to its one record, the same file is read.
  {
    const int again = ::open(path, O_WRONLY);
    ASSERT_EQ(::ftruncate(again, bytes.size()), 0);
    ::close(again);
  }
  CommonnessTable small = CommonnessTable::Load(path);
  EXPECT_EQ(small.Warning(), "");
  EXPECT_EQ(small.FindWeight(0, u"素麺", u"ソウメン"), -300);
  ::unlink(path);
}

// The limit is the size of a file of kMaxRecords records: such a file is read (these bytes,
// zeros, are then found damaged), one byte more is refused unread.
TEST(CommonnessTable, TheSizeLimitIsThatOfTheLargestTable) {
  const off_t largest = static_cast<off_t>(8 + CommonnessTable::kMaxRecords * 16 + 8);
  for (const off_t size : {largest, largest + 1}) {
    SCOPED_TRACE(size);
    char path[] = "/tmp/tovanel-limit-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);  // a hole: nothing written
    ::close(fd);
    const CommonnessTable table = CommonnessTable::Load(path);
    ::unlink(path);
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Warning().find("は大きすぎます") != std::string::npos, size > largest)
        << table.Warning();
  }
}

TEST(WeightList, ReadsSurfaceReadingAndWeightLinesAndSkipsOthers) {
  const WeightList list = WeightList::FromText(
      "電話\tでんわ\t-263\n"
      "電話\tデンワ\t-300\r\n"  // the same word: the higher weight stands
      "喧嘩\tケンカ\t-308\n"
      "\n"
      "壊れ\tコワレ\n"
      "壊れ\tコワレ\tx\n"
      "\tナイ\t-1\n"
      "壊れ\tコワレ\t-5 \n");
  EXPECT_EQ(list.Find(u"電話", u"デンワ"), -263);
  EXPECT_EQ(list.Find(u"喧嘩", u"ケンカ"), -308);
  EXPECT_EQ(list.Find(u"喧嘩", u"ゲンカ"), std::nullopt);
  EXPECT_EQ(list.skipped, 4u);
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
  const WeightList weights = WeightList::FromText("そうめん\tそうめん\t-500\n謎\tなぞ\t-400\n");
  EXPECT_EQ(importer.CommonnessBytes(&weights),
            CommonnessBytes({{u"そうめん", u"ソウメン", 5543, -500},
                             {u"公園", u"コウエン", 4000, std::nullopt},
                             {u"謎", u"ナゾ", std::nullopt, -400}}));
}

}  // namespace
}  // namespace tovanel::dictionary
