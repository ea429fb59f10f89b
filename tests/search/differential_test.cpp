// The tuned engine against the plain one: every setting must give the same matches, groups
// and order, also for matches that cross line breaks or straddle the place the text is split.
#include "dictionary/dictionarystore.h"
#include "dictionary/executablefolder.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/regexp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tovanel::search {
namespace {

MatchSpans Spans(std::u16string_view pattern, const dictionary::SharedText& text,
                 const TRegExp::Tuning& tuning) {
  TRegExp engine;
  engine.SetPattern(pattern);
  engine.SetGlobal(true);
  engine.SetMultiline(true);
  engine.SetTuning(tuning);
  // Pieces are used only when a cancel may come.
  if (tuning.piece > 0) return engine.Execute(text, [] { return false; }).Spans();
  return engine.Execute(text).Spans();
}

void ExpectSameMatches(std::u16string_view pattern, const dictionary::SharedText& text,
                       const TRegExp::Tuning& tuned) {
  TRegExp::Tuning plain;
  plain.parallel = false;
  plain.prefilter = false;
  plain.piece = 0;
  const auto expected = Spans(pattern, text, plain);
  const auto actual = Spans(pattern, text, tuned);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].start, expected[i].start) << i;
    ASSERT_EQ(actual[i].end, expected[i].end) << i;
    ASSERT_EQ(actual[i].group_start, expected[i].group_start) << i;
    ASSERT_EQ(actual[i].group_end, expected[i].group_end) << i;
  }
}

// Lines in the dictionary's shape, with the odd ones that make matches cross line breaks:
// single-field lines, lines without a comma, lone CRs and LFs.
std::shared_ptr<const std::u16string> GeneratedText(unsigned seed, int lines) {
  std::mt19937 random(seed);
  const std::u16string kana = u"アイウエオカキクケコサシスセソタチツテトナニヌネノンーソウメ";
  auto word = [&](int max) {
    std::u16string w;
    const int n = static_cast<int>(random() % static_cast<unsigned>(max + 1));
    for (int i = 0; i < n; ++i) w += kana[random() % kana.size()];
    return w;
  };
  std::u16string text;
  for (int i = 0; i < lines; ++i) {
    switch (random() % 8) {
      case 0:
        text += word(4) + u",";  // one field
        break;
      case 1:
        text += word(5);  // no comma at all
        break;
      default:
        text += word(3) + u",名詞," + word(3) + u"," + word(5) + u",";
    }
    switch (random() % 10) {
      case 0:
        text += u"\n";
        break;
      case 1:
        text += u"\r";
        break;
      default:
        text += u"\r\n";
    }
  }
  return std::make_shared<const std::u16string>(text);
}

std::vector<std::u16string> Patterns() {
  std::vector<std::u16string> patterns;
  const std::u16string bodies[] = {u"OUEん", u"そう", u".", u"", u"[^,]*?", u"ン", u"O.Oん"};
  for (const auto& body : bodies) {
    for (int mode = 0; mode < kQuickSearchModeCount; mode += 3) {
      patterns.push_back(ComposeFinalPattern(
          u"^.*?,(", *QuickSearchBody(body.empty() ? u"ン" : body, mode), u"),$"));
    }
    patterns.push_back(ComposeFinalPattern(u"^.*?,(", body, u"),$"));
  }
  // Bodies at the edges of what the prefilter reads.
  for (const std::u16string body : {u"ソ+ウ", u"(?:ア|イ)ン", u"ン{2}", u"[ア-ン]ン", u"[+--]ン",
                                    u"ア|ン", u"[^,\r\n]*?ン", u"[^,][^,]*?ソウ[^,]*?"}) {
    patterns.push_back(u"^.*?,(" + body + u"),$");
  }
  // Patterns that match empty text, cross line breaks or look around the split.
  for (const std::u16string p : {u"", u"^", u"$", u"ン*", u"[^,]*", u"\r\n", u"(?<=\n)ア",
                                 u"ア(?=\r)", u"[^,]{3,40}", u",\r?\n?[^,]*,", u"^$"}) {
    patterns.push_back(p);
  }
  // "\K" moves a match's start behind where its attempt began, so two attempts from different
  // places can give the same start and end with different groups; a group that may be unset;
  // look-arounds that see across a line break and the place the text is split.
  for (const std::u16string p :
       {u"([^,]*?[^,]*?\\K)", u"([^,]?\\K)", u"(\n?)\\K", u"(.)?\\K", u"(ア)?(?:イ|\\K)",
        u"(?:(?<=(\r)\n)|^)[^,]*?", u"(?<=(.))(?=\r)", u"(?<=\n(.))", u"(?=(\r?\n))",
        u"(?<![^,])([^,]*?)\\K,", u"^(.*?,)*?(ン)?,$", u"(?<=,)((?!名詞)[^,]*)"}) {
    patterns.push_back(p);
  }
  // "\G" and the backtracking verbs act on a whole call, so these run unpieced.
  for (const std::u16string p : {u"\\G[^,]", u"ア(*SKIP)(*FAIL)|[アイ]", u"(*COMMIT)ン|,"}) {
    patterns.push_back(p);
  }
  return patterns;
}

TEST(Differential, TunedEqualsPlainOnGeneratedTexts) {
  TRegExp::Tuning parallel;
  parallel.parallel_from = 0;  // split even the smallest text
  parallel.prefilter = false;
  TRegExp::Tuning prefilter;
  prefilter.parallel = false;
  TRegExp::Tuning prefilter_halves;  // the prefilter's walk on two threads
  prefilter_halves.parallel_from = 0;
  // Pieces of one, two or seven start positions put a piece boundary everywhere, between
  // the CR and LF of a line break too.
  std::vector<TRegExp::Tuning> in_pieces;
  for (const std::size_t piece : {1, 2, 7}) {
    TRegExp::Tuning tuning = parallel;
    tuning.piece = piece;
    in_pieces.push_back(tuning);
  }
  const auto patterns = Patterns();
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const auto text = GeneratedText(seed, static_cast<int>(seed * 37));
    for (const auto& pattern : patterns) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << " pattern " << testing::PrintToString(pattern));
      ExpectSameMatches(pattern, text, parallel);
      ExpectSameMatches(pattern, text, prefilter);
      ExpectSameMatches(pattern, text, prefilter_halves);
      ExpectSameMatches(pattern, text, in_pieces[seed % in_pieces.size()]);
    }
  }
}

// Empty lines one after the other put piece boundaries on CRs and LFs of CR LF in a row.
TEST(Differential, PiecesAcrossRunsOfEmptyLines) {
  const auto text =
      std::make_shared<const std::u16string>(u"\r\n\r\n\r\nア,\r\n\r\n\r\r\n\n\r\n\r\nイ\r\n\r\n");
  for (const std::u16string_view pattern : {u"^", u"$", u"^$", u"", u"(?<=\n)", u"\r?$"}) {
    for (std::size_t piece = 1; piece <= 5; ++piece) {
      SCOPED_TRACE(testing::Message()
                   << testing::PrintToString(std::u16string(pattern)) << " piece " << piece);
      TRegExp::Tuning tuning;
      tuning.piece = piece;
      ExpectSameMatches(pattern, text, tuning);
    }
  }
}

// Plain: match 29 is [29,29) with the group [28,29), the "\n" before it, since the attempt
// began at 28 (after the empty match at 28 it may not be empty there) and "\K" moved the
// start. The second half, split at the line start 29, finds [29,29) with an empty group:
// same start and end, another match.
TEST(Differential, MeetingPointKeepsThePlainGroupsUnderBackslashK) {
  const auto text = std::make_shared<const std::u16string>(std::u16string(28, u'ア') + u"\n" +
                                                           std::u16string(15, u'イ'));
  ASSERT_EQ(text->size(), 44u);
  const std::u16string pattern = u"([^,]*?[^,]*?\\K)";
  TRegExp::Tuning tuned;
  tuned.parallel_from = 0;
  const auto spans = Spans(pattern, text, tuned);
  ASSERT_GT(spans.size(), 29u);
  EXPECT_EQ(spans[29].start, 29u);
  EXPECT_EQ(spans[29].end, 29u);
  EXPECT_EQ(spans[29].group_start, 28u);
  EXPECT_EQ(spans[29].group_end, 29u);
  ExpectSameMatches(pattern, text, tuned);
}

// Random bodies from pieces of the pattern language, most of them inside what the prefilter
// reads, some just outside it (a comma, an escape, a choice), some invalid.
TEST(Differential, TunedEqualsPlainForRandomBodies) {
  const std::u16string pieces[] = {u"ア",      u"ソ",      u"ウ",    u"ン",  u"[^,]", u"[アソ]",
                                   u"[ア-ン]", u"*",       u"*?",    u"+",   u"?",    u"{2}",
                                   u"{1,3}",   u"(",       u")",     u"(?:", u"|",    u",",
                                   u".",       u"\\u30f3", u"[^ア]", u"\r",  u"\n",   u"[^,]*?"};
  std::mt19937 random(11);
  TRegExp::Tuning tuned;
  tuned.parallel_from = 0;
  tuned.piece = 5;
  const auto text = GeneratedText(3, 400);
  int compared = 0;
  for (int n = 0; n < 3000; ++n) {
    std::u16string body;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) body += pieces[random() % std::size(pieces)];
    const std::u16string pattern = ComposeFinalPattern(kDefaultPrefix, body, kDefaultSuffix);
    try {
      Spans(pattern, text, TRegExp::Tuning{});
    } catch (const RegExpError&) {
      continue;  // invalid: nothing to compare
    }
    SCOPED_TRACE(testing::PrintToString(pattern));
    ExpectSameMatches(pattern, text, tuned);
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

TEST(Differential, TunedEqualsPlainOnTheFullDictionary) {
  const std::string path = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no full dictionary at " << path;
  dictionary::DictionaryStore store;
  store.Load(path);
  const TRegExp::Tuning tuned;
  for (const std::u16string body :
       {u"OUEん", u"[^,]*?ん", u"そう[^,]*?", u"[^,]*?かな[^,]*?", u"[^,]*?", u"[^,][^,][^,]ん"}) {
    ExpectSameMatches(ComposeFinalPattern(u"^.*?,(", body, u"),$"), store.SearchText(), tuned);
  }
}

}  // namespace
}  // namespace tovanel::search
