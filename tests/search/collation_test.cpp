#include "search/collation.h"

#include "linesof.h"

#include "dictionary/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>

namespace tovanel::search {
namespace {

TEST(SortLines, SyllabaryOrderWithCaseIgnoredAndTiesInPlace) {
  ResultLines lines;
  for (const std::u16string_view line : {u"そうめん b", u"あめ x", u"がっこう", u"かっこう", u"B2",
                                         u"b1", u"a", u"A", u"ぽけもん", u"ほけん"}) {
    lines.Add(line);
  }
  SortLines(lines);
  // Voicing marks count only after the kana themselves (ぽけもん before ほけん, も < ん);
  // "a" and "A" tie and keep their order.
  EXPECT_EQ(LinesOf(lines),
            (std::vector<std::u16string>{u"a", u"A", u"b1", u"B2", u"あめ x", u"かっこう",
                                         u"がっこう", u"そうめん b", u"ぽけもん", u"ほけん"}));
}

TEST(SortLines, ManyLinesSortedByHalvesAndMergedAgreeWithTheComparison) {
  std::mt19937 random(7);
  const std::u16string kana = u"あいうえおかきくけこがぎぐアイウエオｱｲｳabcABC";
  ResultLines lines;
  std::vector<std::u16string> originals;
  for (int i = 0; i < 30000; ++i) {
    std::u16string line;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int j = 0; j < length; ++j) line += kana[random() % kana.size()];
    originals.push_back(line);
    lines.Add(line);
  }
  SortLines(lines);
  const std::vector<std::u16string> sorted = LinesOf(lines);
  // Sorted, and stable: lines that collate equal come in their first order.
  std::vector<std::u16string> expected = originals;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return CompareLines(a, b) < 0; });
  EXPECT_EQ(sorted, expected);
}

// A failing allocation on the sort's second thread reaches the caller as an error.
TEST(SortLines, AFailingWorkerReachesTheCaller) {
  ResultLines lines;
  for (int i = 0; i < 30000; ++i) lines.Add(u"かきくけこ");
  dictionary::SetWorkerStartHook([] { throw std::bad_alloc(); });
  EXPECT_THROW(SortLines(lines), std::bad_alloc);
  dictionary::SetWorkerStartHook(nullptr);
  EXPECT_EQ(lines.Count(), 30000u);
}

}  // namespace
}  // namespace tovanel::search
