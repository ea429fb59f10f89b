#include "rhyme/verse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tovanel::rhyme {
namespace {

bool HaveNaistJdic() { return std::filesystem::exists("/var/lib/mecab/dic/naist-jdic/sys.dic"); }

std::vector<std::u16string> Lines(std::initializer_list<std::u16string_view> lines) {
  return {lines.begin(), lines.end()};
}

// The scheme as one string, '-' for a line without sound: "AA-B".
std::string Scheme(const VerseAnalysis& verse) {
  std::string scheme;
  for (const LineRhyme& rhyme : verse.rhymes) scheme += rhyme.letter == 0 ? '-' : rhyme.letter;
  return scheme;
}

// A group as "E aaeN 0:7-11 1:7-11" (kind, key, line:first-end of each place).
std::string Describe(const RhymeGroup& group) {
  std::string text = group.kind == RhymeKind::End ? "E " : "I ";
  text += group.key;
  for (const RhymePlace& place : group.places) {
    text += ' ' + std::to_string(place.line) + ':' + std::to_string(place.first) + '-' +
            std::to_string(place.end);
  }
  return text;
}

std::vector<std::string> Groups(const VerseAnalysis& verse) {
  std::vector<std::string> groups;
  for (const RhymeGroup& group : verse.groups) groups.push_back(Describe(group));
  return groups;
}

TEST(Verse, SchemesAndGroups) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    std::string scheme;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {"two lines ending in aaeN",
       Lines({u"夜中に食べたラーメン", u"朝日が透けるカーテン"}),
       "AA",
       {"E aaeN 0:7-11 1:7-11"}},
      {"couplets",
       Lines({u"ラーメン", u"カーテン", u"さくら", u"まくら"}),
       "AABB",
       {"E aaeN 0:0-4 1:0-4", "E aua 2:0-3 3:0-3"}},
      {"alternate",
       Lines({u"さくら", u"ラーメン", u"まくら", u"カーテン"}),
       "ABAB",
       {"E aua 0:0-3 2:0-3", "E aaeN 1:0-4 3:0-4"}},
      // Only the last two morae must agree; each place as long as it agrees with another.
      {"two morae are enough",
       Lines({u"ラーメン", u"ゼンメン", u"カーテン"}),
       "AAA",
       {"E eN 0:0-4 1:2-4 2:0-4"}},
      {"a line answered by none",
       Lines({u"ラーメン", u"りんご", u"カーテン"}),
       "ABA",
       {"E aaeN 0:0-4 2:0-4"}},
      {"empty lines, symbols and Latin letters have no sound",
       Lines({u"ラーメン", u"", u"！？…", u"Yeah", u"　", u"カーテン"}),
       "A----A",
       {"E aaeN 0:0-4 5:0-4"}},
      {"one agreeing mora is no rhyme", Lines({u"て", u"め"}), "AB", {}},
      {"words inside lines",
       Lines({u"ラーメン食べたい", u"カーテン閉めて"}),
       "AB",
       {"I aaeN 0:0-4 1:0-4"}},
      {"nothing", {}, "", {}},
  };
  VerseReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VerseAnalysis verse = reader.Read(c.lines);
    ASSERT_EQ(verse.lines.size(), c.lines.size());
    EXPECT_EQ(Scheme(verse), c.scheme);
    EXPECT_EQ(Groups(verse), c.groups);
    for (std::size_t i = 0; i < verse.rhymes.size(); ++i) {
      const int group = verse.rhymes[i].end_group;
      if (group >= 0) {
        EXPECT_EQ(verse.groups[static_cast<std::size_t>(group)].kind, RhymeKind::End);
      }
    }
  }
}

TEST(Verse, MoraeAreFoundInTheText) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const LineSound line = ReadLineSound(u"朝日が、カーテン");
  EXPECT_EQ(line.key, "aaiaaaeN");
  const std::vector<TextSpan> spans = {{0, 2}, {0, 2}, {0, 2}, {2, 3},
                                       {4, 5}, {5, 6}, {6, 7}, {7, 8}};
  EXPECT_EQ(line.spans, spans);
  EXPECT_EQ(line.word_ends, (std::vector<std::size_t>{3, 4, 8}));
}

TEST(Verse, KanaMoraSpans) {
  EXPECT_EQ(KanaMoraSpans(u"らーめん"), (std::vector<TextSpan>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(KanaMoraSpans(u"きゃべつ"), (std::vector<TextSpan>{{0, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(KanaMoraSpans(u"チョット"), (std::vector<TextSpan>{{0, 2}, {2, 3}, {3, 4}}));
  EXPECT_TRUE(KanaMoraSpans(u"朝日").empty());
  EXPECT_TRUE(KanaMoraSpans(u"ーあ").empty());
  EXPECT_TRUE(KanaMoraSpans(u"").empty());
}

TEST(Verse, SplitVerse) {
  EXPECT_EQ(SplitVerse(u"a\r\nb\n"), Lines({u"a", u"b"}));
  EXPECT_EQ(SplitVerse(u"a\n\nb"), Lines({u"a", u"", u"b"}));
  EXPECT_EQ(SplitVerse(u"a\rb\r\n\r\n"), Lines({u"a", u"b", u""}));
  EXPECT_TRUE(SplitVerse(u"").empty());
}

void ExpectSameVerse(const VerseAnalysis& a, const VerseAnalysis& b) {
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    EXPECT_EQ(a.lines[i]->text, b.lines[i]->text);
    EXPECT_EQ(a.lines[i]->key, b.lines[i]->key);
    EXPECT_EQ(a.lines[i]->spans, b.lines[i]->spans);
    EXPECT_EQ(a.lines[i]->word_ends, b.lines[i]->word_ends);
  }
  EXPECT_EQ(a.rhymes, b.rhymes);
  EXPECT_EQ(a.groups, b.groups);
}

// A sheet reads only the lines that changed; whatever the edits, it must see what a reading
// of the whole verse sees.
TEST(Verse, ReadingAgainOnlyChangedLinesGivesTheWholeReading) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const std::u16string_view words[] = {u"ラーメン", u"カーテン", u"さくら", u"まくら", u"夜中に",
                                       u"朝日が",   u"東京",     u"！",     u"Yeah",   u"食べた",
                                       u"きゃべつ", u"ん",       u"　",     u"透ける", u"ゼンメン"};
  std::mt19937 random(19);
  auto word = [&] { return std::u16string(words[random() % std::size(words)]); };
  auto new_line = [&] {
    std::u16string line;
    for (std::size_t n = random() % 4; n > 0; --n) line += word();
    return line;
  };
  std::vector<std::u16string> lines;
  VerseReader incremental;
  for (int edit = 0; edit < 300; ++edit) {
    const std::size_t at = lines.empty() ? 0 : random() % lines.size();
    switch (lines.empty() ? 0 : random() % 4) {
      case 0:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), new_line());
        break;
      case 1:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        lines[at] += word();
        break;
      default:
        lines[at] = new_line();
        break;
    }
    SCOPED_TRACE("edit " + std::to_string(edit));
    const std::size_t before = incremental.LinesRead();
    const VerseAnalysis again = incremental.Read(lines);
    // One edit changes one line: at most that line is read.
    EXPECT_LE(incremental.LinesRead() - before, 1u);
    VerseReader whole;
    ExpectSameVerse(again, whole.Read(lines));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tovanel::rhyme
