#include "search/regexp.h"

#include "dictionary/worker.h"

#include <gtest/gtest.h>

#include <new>

namespace tovanel::search {
namespace {

struct Found {
  std::u16string value;
  std::u16string group;
  bool operator==(const Found&) const = default;
};

std::vector<Found> FindAll(std::u16string_view pattern, std::u16string subject,
                           bool global = true) {
  TRegExp engine;
  engine.SetPattern(pattern);
  engine.SetGlobal(global);
  engine.SetMultiline(true);
  const MatchCollection matches = engine.Execute(std::make_shared<const std::u16string>(subject));
  std::vector<Found> found;
  for (std::size_t i = 0; i < matches.Count(); ++i) {
    const Match m = matches.Item(i);
    found.push_back({std::u16string(m.Value()), std::u16string(m.SubMatchesOf().First())});
  }
  return found;
}

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.value.size() << "/" << f.group.size();
}

const std::u16string kDictionary =
    u"素麺,名詞,ソウメン,\r\n"
    u"ポケモン,名詞,固有名詞,ポケモン,\r\n"
    u"a,b\r\n"
    u"single,\r\n";

TEST(TRegExp, MultilineAnchorsAroundCrLfAndLazyPrefix) {
  EXPECT_EQ(FindAll(u"^.*?,(ソウメン),$", kDictionary),
            (std::vector<Found>{{u"素麺,名詞,ソウメン,", u"ソウメン"}}));
  // "." crosses no line break, so the lazy prefix stays in its line; "[^,]" does cross one,
  // from a line of two fields into a following line of one field.
  EXPECT_EQ(FindAll(u"^.*?,([^,]*?),$", kDictionary),
            (std::vector<Found>{{u"素麺,名詞,ソウメン,", u"ソウメン"},
                                {u"ポケモン,名詞,固有名詞,ポケモン,", u"ポケモン"},
                                {u"a,b\r\nsingle,", u"b\r\nsingle"}}));
  EXPECT_EQ(FindAll(u"b$", u"a,b\r\nb\r\nb").size(), 3u);
  EXPECT_EQ(FindAll(u"^b", u"b\rb\nb\r\nb").size(), 4u);
  EXPECT_TRUE(FindAll(u"a.b", u"a\rb a\nb").empty());
}

TEST(TRegExp, BracketBodyCrossesALineBreakIntoAOneFieldLine) {
  // "[^,]" matches CR and LF, so the body runs from the last comma of one line into the next
  // line when that line is a single field and its comma.
  const auto found = FindAll(u"^.*?,([^,]*?),$", u"x,y,\r\nsingle,\r\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].group, u"y");
  const auto crossing = FindAll(u"^.*?,([^,][^,]*?),$", u"x,,\r\nsingle,\r\n");
  ASSERT_EQ(crossing.size(), 1u);
  EXPECT_EQ(crossing[0].group, u"\r\nsingle");
}

TEST(TRegExp, CaseSensitiveAndEcmaScriptSyntax) {
  EXPECT_TRUE(FindAll(u"A", u"a").empty());
  EXPECT_EQ(FindAll(u"\\u30bd", u"ソ").size(), 1u);  // \uHHHH
  EXPECT_TRUE(FindAll(u"[]", u"abc").empty());       // an empty class matches nothing
  EXPECT_EQ(FindAll(u"a[^]b", u"a\nb").size(), 1u);  // "[^]" matches anything
  EXPECT_EQ(FindAll(u"(x)?\\1y", u"y").size(), 1u);  // an unset back-reference matches empty
}

TEST(TRegExp, EmptyMatchesNeitherLoopNorSkip) {
  EXPECT_EQ(FindAll(u"", u"ab").size(), 3u);
  EXPECT_EQ(FindAll(u"x*", u"axxb"),
            (std::vector<Found>{{u"", u""}, {u"xx", u""}, {u"", u""}, {u"", u""}}));
  // No empty match between the CR and the LF of a line break.
  EXPECT_EQ(FindAll(u"^", u"a\r\nb").size(), 2u);
  EXPECT_EQ(FindAll(u"$", u"a\r\nb").size(), 2u);
  EXPECT_EQ(FindAll(u"", u"").size(), 1u);
}

TEST(TRegExp, GroupsAndNonGlobal) {
  EXPECT_EQ(FindAll(u"(b)|(c)", u"abc"), (std::vector<Found>{{u"b", u"b"}, {u"c", u""}}));
  EXPECT_EQ(FindAll(u"b", u"bbb", false).size(), 1u);
  TRegExp engine;
  engine.SetPattern(u"a(b)(c)");
  const auto matches = engine.Execute(std::make_shared<const std::u16string>(u"abc"));
  EXPECT_EQ(matches.GroupCount(), 2);
  EXPECT_EQ(matches.Item(0).SubMatchesOf().Count(), 2);
  EXPECT_EQ(matches.Item(0).FirstIndex(), 0u);
}

TEST(TRegExp, ErrorsCarryTheEngineDescription) {
  struct Case {
    std::u16string pattern;
    std::string message;
  };
  const Case cases[] = {
      {u"^.*?,([オコ),$", "missing terminating ] for character class at offset 12"},
      {u"(", "missing closing parenthesis at offset 1"},
      {u"*", "quantifier does not follow a repeatable item at offset 0"},
  };
  for (const Case& c : cases) {
    try {
      FindAll(c.pattern, u"x");
      ADD_FAILURE() << c.message;
    } catch (const RegExpError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(TRegExp, ResourceLimitIsAnErrorNotAShortResult) {
  // Nested unbounded repetition backtracks exponentially on a subject that fails at the end.
  std::u16string subject(64, u'a');
  subject += u'!';
  EXPECT_THROW(FindAll(u"^(a+)+$", subject), MatchLimitError);
}

// Lines in the dictionary's shape, with a reading of about `long_reading` characters, many
// ン but not at its end, at line `bad_line` (counted from 1) of `lines`.
std::u16string LinesWithOneLongReading(int lines, int bad_line, int long_reading) {
  std::u16string text;
  for (int i = 1; i <= lines; ++i) {
    std::u16string reading = u"ソウメン";
    if (i == bad_line) {
      reading.clear();
      while (reading.size() + 2 < static_cast<std::size_t>(long_reading)) reading += u"アン";
      reading += u"ア";
    }
    text += u"語,名詞,一般,*,*,*,*,語," + reading + u"," + reading + u",\r\n";
  }
  return text;
}

TEST(TRegExp, LimitErrorNamesTheLineAndKeepsTheEngineText) {
  struct Case {
    int lines;
    int bad_line;
    TRegExp::Tuning tuning;
    std::string message;
    std::u16string pattern = u"^.*?,(([^,]*)*ン),$";
  };
  TRegExp::Tuning parallel;  // the bad line in the second half
  parallel.parallel_from = 0;
  TRegExp::Tuning unpieced;
  unpieced.piece = 0;
  const Case cases[] = {
      {5, 3, {}, "辞書の 3 行目でパターンのバックトラックが多すぎます (match limit exceeded)"},
      {2000,
       1501,
       {},
       "辞書の 1,501 行目でパターンのバックトラックが多すぎます (match limit exceeded)"},
      {2000, 1501, parallel,
       "辞書の 1,501 行目でパターンのバックトラックが多すぎます (match limit exceeded)"},
      {2000, 1501, unpieced,
       "辞書の 1,501 行目でパターンのバックトラックが多すぎます (match limit exceeded)"},
      // Without the prefilter's literal, the failing call starts on the line before.
      {2000, 1501, unpieced,
       "辞書の 1,501 行目でパターンのバックトラックが多すぎます (match limit exceeded)",
       u"^.*?,(([^,]*)*[ンー]),$"},
  };
  for (const Case& c : cases) {
    TRegExp engine;
    engine.SetPattern(c.pattern);
    engine.SetGlobal(true);
    engine.SetMultiline(true);
    engine.SetTuning(c.tuning);
    try {
      engine.Execute(
          std::make_shared<const std::u16string>(LinesWithOneLongReading(c.lines, c.bad_line, 40)));
      ADD_FAILURE() << c.message;
    } catch (const MatchLimitError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.Line(), static_cast<std::size_t>(c.bad_line));
    }
  }
}

// One line of 10 MB, without a comma or made of commas, beside normal lines: the default
// prefix walks it, and normal searches still find their lines, with or without the
// prefilter, as long as the pattern does not backtrack on it.
TEST(TRegExp, OneLongLineDoesNotFailNormalSearches) {
  const std::u16string normal = u"素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\n";
  TRegExp::Tuning plain;
  plain.prefilter = false;
  plain.parallel = false;
  for (const char16_t filler : {u'a', u','}) {
    const auto text = std::make_shared<const std::u16string>(
        normal + std::u16string(10'000'000, filler) + u"\r\n" + normal);
    for (const TRegExp::Tuning& tuning : {TRegExp::Tuning{}, plain}) {
      for (const std::u16string_view pattern :
           {u"^.*?,(ソウメン),$", u"^.*?,([^,]*?メン),$", u"^.*?,([^,]*?),$"}) {
        TRegExp engine;
        engine.SetPattern(pattern);
        engine.SetGlobal(true);
        engine.SetMultiline(true);
        engine.SetTuning(tuning);
        const MatchCollection matches = engine.Execute(text);
        ASSERT_GE(matches.Count(), 2u) << testing::PrintToString(std::u16string(pattern));
        EXPECT_EQ(matches.Item(0).SubMatchesOf().First(), u"ソウメン");
        EXPECT_EQ(matches.Item(matches.Count() - 1).SubMatchesOf().First(), u"ソウメン");
      }
    }
  }
}

// The second half's thread failing at its start leaves the first half to search on alone:
// the answer is still whole, and the program goes on.
TEST(TRegExp, AFailingSecondHalfLeavesTheAnswerWhole) {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += kDictionary;
  const auto subject = std::make_shared<const std::u16string>(text);
  TRegExp engine;
  engine.SetPattern(u"^.*?,(ソウメン),$");
  engine.SetGlobal(true);
  engine.SetMultiline(true);
  TRegExp::Tuning tuning;
  tuning.parallel_from = 1;
  engine.SetTuning(tuning);
  dictionary::SetWorkerStartHook([] { throw std::bad_alloc(); });
  const MatchCollection matches = engine.Execute(subject);
  dictionary::SetWorkerStartHook(nullptr);
  ASSERT_EQ(matches.Count(), 2000u);
  EXPECT_EQ(matches.Item(1999).SubMatchesOf().First(), u"ソウメン");
}

TEST(TRegExp, MatchesOutliveTheEngine) {
  MatchCollection matches = [] {
    TRegExp engine;
    engine.SetPattern(u"(ソ)ウ");
    engine.SetGlobal(true);
    return engine.Execute(std::make_shared<const std::u16string>(u"ソウソウ"));
  }();
  ASSERT_EQ(matches.Count(), 2u);
  EXPECT_EQ(matches.Item(1).Value(), u"ソウ");
  EXPECT_EQ(matches.Item(1).SubMatchesOf().First(), u"ソ");
}

}  // namespace
}  // namespace tovanel::search
