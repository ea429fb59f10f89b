/*
 * Turns lines of Japanese into vowel keys and checks which of them rhyme. Text becomes a LineSound
 * (key, morae, spans, word ends), and a list of those becomes a VerseAnalysis of letters and rhyme
 * groups, which Scheme and Groups flatten into strings that a table can hold. Tests that depend on
 * how real words are read skip without the MeCab dictionary; those on grouping and letters use
 * lines built by Made. Two tests compare with a second computation instead of fixed answers: a
 * pairwise search for end rhymes, and a fresh reader against one kept across edits.
 */
#include "rhyme/verse.h"

#include "rhyme/romaji.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <stop_token>

namespace tovanel::rhyme {
namespace {

// Looks in one fixed place, so with a dictionary installed elsewhere the guarded tests skip rather
// than fail.
bool HaveNaistJdic() { return std::filesystem::exists("/var/lib/mecab/dic/naist-jdic/sys.dic"); }

// The iterator constructor makes each string explicitly from its view; a view does not turn into a
// std::u16string by itself.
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
  // The numbers count morae, not characters, and the end is one past the last: 夜中に食べたラーメン has 10
  // characters but 11 morae, so its ラーメン is 7-11.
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
  // Keeps the order of verse.groups, so the tables pin the order of the groups as well as their
  // content.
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
      {"two morae are a rhyme", Lines({u"はな", u"かさ"}), "AA", {"E aa 0:0-2 1:0-2"}},
      {"words inside lines",
       Lines({u"ラーメン食べたい", u"カーテン閉めて"}),
       "AB",
       {"I aaeN 0:0-4 1:0-4"}},
      // One place at a line's end is enough, as long as another is inside a line.
      {"a word inside answers a line's end",
       Lines({u"ラーメン食べたい", u"朝のカーテン"}),
       "AB",
       {"I aaeN 0:0-4 1:3-7"}},
      // A chorus sung again repeats its letter and rhymes with nothing by it.
      {"a repeated line is a repeat, not a rhyme",
       Lines({u"ラーメン", u"さくら", u"ラーメン"}),
       "ABA",
       {}},
      {"a word never rhymes with itself written again",
       Lines({u"ラーメン食べたい", u"ラーメン閉めて"}),
       "AB",
       {}},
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
      // A negative end_group means the line is in no end group, otherwise it indexes verse.groups.
      // A shared letter does not imply a group: a repeated line has its first singing's letter,
      // yet the case expects no groups.
      const int group = verse.rhymes[i].end_group;
      if (group >= 0) {
        EXPECT_EQ(verse.groups[static_cast<std::size_t>(group)].kind, RhymeKind::End);
      }
    }
  }
}

// The reading `sound` gives: half-width katakana, a ー of its own, Latin words apart and
// named as unread.
TEST(Verse, ReadsEveryWordOrSaysSo) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  struct Case {
    std::u16string_view text;
    std::u16string sound;
    // One letter a mora: its vowel, N for ン and Q for ッ, so ガッツ is aQu.
    std::string key;
    // Half-open ranges of characters in the text as written: 夢を見ていた takes 0 to 6, so yesterday is
    // {6, 15}. Aishiteru leaves nothing unread because it can be read as romaji.
    std::vector<TextSpan> unread;
  };
  const Case cases[] = {
      {u"らーめん", u"ラーメン", "aaeN", {}},
      {u"ｿｳﾒﾝ", u"ソーメン", "ooeN", {}},
      {u"ｶﾞｯﾂ", u"ガッツ", "aQu", {}},
      {u"Baby 君だけを", u"キミダケヲ", "iiaeo", {{0, 4}}},
      {u"夢を見ていたyesterday", u"ユメヲミテイタ", "ueoieia", {{6, 15}}},
      {u"Aishiteru 君を", u"アイシテルキミヲ", "aiieuiio", {}},
  };
  for (const Case& c : cases) {
    const LineSound line = ReadLineSound(c.text);
    EXPECT_EQ(PronunciationOf(line), c.sound) << std::string(c.key);
    EXPECT_EQ(line.key, c.key);
    EXPECT_EQ(line.unread, c.unread) << std::string(c.key);
    EXPECT_EQ(line.spans.size(), line.morae.size());
    for (const TextSpan& span : line.spans) EXPECT_LE(span.end, c.text.size());
  }
  // The spans are those of the characters as written: ｶﾞ is one mora of two characters.
  EXPECT_EQ(ReadLineSound(u"ｶﾞｯﾂ").spans, (std::vector<TextSpan>{{0, 2}, {2, 3}, {3, 4}}));
}

// The verse a lyricist tried: its letters by ear, and only a few internal rhymes, none on a
// particle.
TEST(Verse, AJPopVerseKeepsItsSchemeAndAFewInternalRhymes) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const VerseAnalysis verse = VerseReader().Read(Lines({
      u"夜明け前の街で　君を待っていた",
      u"冷たい風が　そっと頬をなでていた",
      u"消えそうな光を　胸に抱いて",
      u"届かない想いを　空に描いて",
      u"涙の数だけ　強くなれるなら",
      u"迷わずに明日へ　走り出すから",
      u"二人の未来を　ずっと信じてる",
      u"変わらない心で　君を感じてる",
  }));
  EXPECT_EQ(Scheme(verse), "AABBCCDD");
  std::size_t internal = 0;
  for (const RhymeGroup& group : verse.groups) {
    if (group.kind != RhymeKind::Internal) continue;
    ++internal;
    // Two morae make an end rhyme, but inside a line at least three must agree.
    EXPECT_GE(group.key.size(), 3u);
    for (const RhymePlace& place : group.places) {
      const LineSound& line = *verse.lines[place.line];
      std::size_t first = 0;
      for (std::size_t t = 0; t < line.tokens.size(); ++t) {
        // word_ends holds the mora after each word, so a word starts where the one before it
        // ended. With ends 3, 4 and 8 the words are 0-3, 3-4 and 4-8.
        const std::size_t end = line.word_ends[t];
        // Both ranges are half-open, so a word that merely touches the place does not count: 3-4
        // is outside a place 4-8. A word that does overlap must lie wholly inside, since a rhyme
        // may not cut a word.
        if (first < place.end && place.first < end) {
          EXPECT_FALSE(line.tokens[t].particle) << Describe(group);
          EXPECT_TRUE(first >= place.first && end <= place.end) << Describe(group);
        }
        first = end;
      }
    }
  }
  EXPECT_LE(internal, 4u);
}

// A line made without MeCab: its key, one mora and one character a letter, one token.
std::shared_ptr<const LineSound> Made(std::u16string text, std::string key) {
  LineSound line;
  line.text = std::move(text);
  line.key = std::move(key);
  for (std::size_t i = 0; i < line.key.size(); ++i) {
    line.morae.push_back({u"ア", line.key[i]});
    // Clamped to the text, which may be shorter than the key: text "x" with key "aaeN" gives {0,
    // 1} and then {1, 1} three times.
    line.spans.push_back({std::min(i, line.text.size()), std::min(i + 1, line.text.size())});
  }
  return std::make_shared<const LineSound>(std::move(line));
}

TEST(Verse, LettersGoOnAfterZ) {
  std::vector<std::shared_ptr<const LineSound>> lines;
  // One mora is too short to rhyme and each text ends in another character, so no line shares or
  // repeats a letter: 26 capitals, 26 small letters, and '?' for the remaining 8.
  for (int i = 0; i < 60; ++i)
    lines.push_back(Made(u"line" + std::u16string(1, char16_t(u'0' + i)), "a"));
  const std::string scheme = Scheme(AnalyseVerse(lines));
  EXPECT_EQ(scheme.substr(0, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(scheme.substr(26, 26), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(scheme.substr(52), std::string(8, '?'));
}

// How end rhymes were found before they were grouped in one pass: every two lines of a
// group compared. Right where no line repeats another and keys are short.
std::vector<RhymeGroup> PairwiseEndGroups(
    const std::vector<std::shared_ptr<const LineSound>>& lines) {
  // Lines can only rhyme at the end if their last kEndRhymeMorae letters agree, so each line falls
  // into at most one bucket, and a shorter key into none.
  std::map<std::string, std::vector<std::size_t>> by_tail;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& key = lines[i]->key;
    if (key.size() < static_cast<std::size_t>(kEndRhymeMorae)) continue;
    by_tail[key.substr(key.size() - kEndRhymeMorae)].push_back(i);
  }
  std::vector<RhymeGroup> groups;
  for (const auto& [tail, members] : by_tail) {
    if (members.size() < 2) continue;
    RhymeGroup group;
    // The shortest ending shared by any two members, which is therefore shared by all. It starts
    // at the maximum and is lowered at least once, as a group has two members or more.
    std::size_t common = SIZE_MAX;
    for (const std::size_t a : members) {
      // The longest ending this line shares with any other member; it sets the length of the
      // line's own place.
      std::size_t best = 0;
      for (const std::size_t b : members) {
        // Skips the line itself by index, not by key: two lines with equal keys must still be
        // compared, and agree in full.
        if (a == b) continue;
        const std::string& x = lines[a]->key;
        const std::string& y = lines[b]->key;
        std::size_t shared = 0;
        while (shared < x.size() && shared < y.size() &&
               x[x.size() - 1 - shared] == y[y.size() - 1 - shared])
          ++shared;
        best = std::max(best, shared);
        common = std::min(common, shared);
      }
      group.places.push_back({a, lines[a]->key.size() - best, lines[a]->key.size()});
    }
    const std::string& first = lines[members.front()]->key;
    group.key = first.substr(first.size() - common);
    groups.push_back(group);
  }
  // The map yields groups by tail, but the analysis is expected to list them by first line. No
  // line is in two groups, so there are no ties for the unstable sort to shuffle.
  std::sort(groups.begin(), groups.end(), [](const RhymeGroup& a, const RhymeGroup& b) {
    return a.places.front().line < b.places.front().line;
  });
  return groups;
}

TEST(Verse, EndRhymesAgreeWithComparingEveryTwoLines) {
  // A fixed seed gives the same verses on every run, so a failing verse number can be found again.
  std::mt19937 random(7);
  const std::string letters = "aiueoNQ";
  for (int verse_number = 0; verse_number < 500; ++verse_number) {
    std::vector<std::shared_ptr<const LineSound>> lines;
    const std::size_t count = random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
      std::string key;
      // Few letters, so that lines often rhyme; short keys, as far as a rhyme is measured.
      for (std::size_t n = random() % 7; n > 0; --n) key += letters[random() % 3];
      // Each text is different, since the pairwise search knows nothing of repeated lines and
      // would count them as rhymes.
      lines.push_back(Made(u"line" + std::u16string(1, char16_t(u'A' + i)), key));
    }
    const VerseAnalysis verse = AnalyseVerse(lines);
    std::vector<RhymeGroup> ends;
    for (const RhymeGroup& group : verse.groups) {
      if (group.kind == RhymeKind::End) ends.push_back(group);
    }
    ASSERT_EQ(ends, PairwiseEndGroups(lines)) << "verse " << verse_number;
  }
}

TEST(Verse, StopsWhenAsked) {
  std::vector<std::shared_ptr<const LineSound>> lines(10000, Made(u"x", "aaeN"));
  std::stop_source stop;
  // Requested before the calls, so the outcome does not hang on timing.
  stop.request_stop();
  EXPECT_FALSE(AnalyseVerse(lines, stop.get_token()).has_value());
  // A default stop_token has no source and can never ask for a stop, so a result must come back.
  EXPECT_TRUE(AnalyseVerse(lines, std::stop_token()).has_value());
  VerseReader reader;
  EXPECT_FALSE(reader.Read({u"ラーメン"}, stop.get_token()).has_value());
}

TEST(Verse, RomajiReadsAsKana) {
  // The apostrophe in kon'ya keeps the n apart from ya, and the t of matcha becomes ッ. A word that
  // is not romaji gives an empty string rather than the part that could be read, the same as empty
  // input.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"aishiteru", u"アイシテル"},
      {u"kitto", u"キット"},
      {u"shinjin", u"シンジン"},
      {u"kon'ya", u"コンヤ"},
      {u"matcha", u"マッチャ"},
      {u"ＳＡＫＵＲＡ", u"サクラ"},
      {u"konnichiwa", u"コンニチワ"},
      {u"shinnen", u"シンネン"},
      {u"yesterday", u""},
      {u"love", u""},
      {u"baby", u""},
      {u"", u""},
  };
  for (const auto& [romaji, kana] : cases) EXPECT_EQ(RomajiToKatakana(romaji), kana);
}

TEST(Verse, MoraeAreFoundInTheText) {
  if (!HaveNaistJdic()) GTEST_SKIP() << "mecab-naist-jdic is not installed";
  const LineSound line = ReadLineSound(u"朝日が、カーテン");
  EXPECT_EQ(line.key, "aaiaaaeN");
  // The reading アサヒ cannot be divided between the characters of 朝日, so its three morae all span
  // {0, 2}. The comma has no mora and leaves the gap from 3 to 4.
  const std::vector<TextSpan> spans = {{0, 2}, {0, 2}, {0, 2}, {2, 3},
                                       {4, 5}, {5, 6}, {6, 7}, {7, 8}};
  EXPECT_EQ(line.spans, spans);
  // Counted in morae, unlike the spans: アサヒ ends at 3, ガ at 4, カーテン at 8.
  EXPECT_EQ(line.word_ends, (std::vector<std::size_t>{3, 4, 8}));
}

TEST(Verse, KanaMoraSpans) {
  EXPECT_EQ(KanaMoraSpans(u"らーめん"), (std::vector<TextSpan>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(KanaMoraSpans(u"きゃべつ"), (std::vector<TextSpan>{{0, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(KanaMoraSpans(u"チョット"), (std::vector<TextSpan>{{0, 2}, {2, 3}, {3, 4}}));
  // Text that cannot be split gives no spans at all, not a partial list: ーあ yields nothing
  // although it holds an あ.
  EXPECT_TRUE(KanaMoraSpans(u"朝日").empty());
  EXPECT_TRUE(KanaMoraSpans(u"ーあ").empty());
  EXPECT_TRUE(KanaMoraSpans(u"").empty());
}

TEST(Verse, SplitVerse) {
  // A line break ends a line and does not open another, so the last "\n" adds nothing; CR LF
  // counts as one break.
  EXPECT_EQ(SplitVerse(u"a\r\nb\n"), Lines({u"a", u"b"}));
  EXPECT_EQ(SplitVerse(u"a\n\nb"), Lines({u"a", u"", u"b"}));
  EXPECT_EQ(SplitVerse(u"a\rb\r\n\r\n"), Lines({u"a", u"b", u""}));
  EXPECT_TRUE(SplitVerse(u"").empty());
}

void ExpectSameVerse(const VerseAnalysis& a, const VerseAnalysis& b) {
  // A failed ASSERT leaves only this helper, so the caller has to check HasFailure itself.
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    // Compared field by field, because the two readers hold their lines through different
    // pointers.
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
  // Kept across all edits, so whatever it remembers from earlier verses is put to the test.
  VerseReader incremental;
  for (int edit = 0; edit < 300; ++edit) {
    const std::size_t at = lines.empty() ? 0 : random() % lines.size();
    // An empty verse can only be inserted into; this also keeps the modulo from dividing by zero.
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
    // LinesRead is a running total, so only the difference belongs to this edit. It may be 0, as
    // when a line is erased.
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
