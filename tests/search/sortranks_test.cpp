// The sort by the dictionary's ranks against the collation sort: for every kind of search the
// result text must be the same to the byte, ties and all; searches whose captured text is not
// the whole reading field must fall back to the collation sort.
#include "search/sortranks.h"

#include "dictionary/dictionaryimage.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/executablefolder.h"
#include "search/collation.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/searchrun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>

namespace tovanel::search {
namespace {

class LinesView : public SearchView {
 public:
  std::u16string body, prefix = std::u16string(kDefaultPrefix),
                       suffix = std::u16string(kDefaultSuffix);
  int filter_index = -1;
  bool sort = true;
  ResultLines lines;

  std::u16string PatternBody() const override { return body; }
  std::u16string PatternPrefix() const override { return prefix; }
  std::u16string PatternSuffix() const override { return suffix; }
  int FilterIndex() const override { return filter_index; }
  std::u16string FilterItemText(int) const override { return u"名詞"; }
  bool SortChecked() const override { return sort; }
  void SetCaption(std::u16string_view) override {}
  void SetResultLines(ResultLines result) override { lines = std::move(result); }
  void ProcessPendingEvents() override {}
};

struct Search {
  std::u16string body;
  std::u16string prefix = std::u16string(kDefaultPrefix);
  std::u16string suffix = std::u16string(kDefaultSuffix);
  int filter_index = -1;
};

// The run's sorted text, and whether the ranks sorted it.
std::pair<std::u16string, bool> Sorted(const Search& search, const dictionary::SharedText& text) {
  LinesView view;
  view.body = search.body;
  view.prefix = search.prefix;
  view.suffix = search.suffix;
  view.filter_index = search.filter_index;
  SearchTimings timings;
  RunSearch(view, text, &timings);
  return {view.lines.JoinedText(), timings.ranked};
}

// The run unsorted, then sorted by collation as every search sorted before ranks.
std::u16string CollationSorted(const Search& search, const dictionary::SharedText& text) {
  LinesView view;
  view.body = search.body;
  view.prefix = search.prefix;
  view.suffix = search.suffix;
  view.filter_index = search.filter_index;
  view.sort = false;
  RunSearch(view, text);
  SortLines(view.lines);
  return view.lines.JoinedText();
}

// Lines in the dictionary's shape with what makes sorting hard: readings in both kana, the
// same line twice, lines equal but for letter case, small kana and long vowels, and lines of
// other shapes (one field, no final comma) with lone CRs and LFs between them. Those let
// "[^,]*?" run on into the next line: an every-line search then matches some lines not whole.
std::shared_ptr<const std::u16string> GeneratedText(unsigned seed, int lines,
                                                    bool other_shapes = true) {
  std::mt19937 random(seed);
  const std::u16string kana =
      u"アイウエオカキクケコサシスセソタチツテトナニヌネノンーャュョッガパあいうそん";
  const std::u16string words[] = {u"ABC", u"abc", u"Abc", u"素麺", u"そうめん", u"ｱｲ", u""};
  auto reading = [&](int max) {
    std::u16string w;
    const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(max));
    for (int i = 0; i < n; ++i) w += kana[random() % kana.size()];
    return w;
  };
  std::u16string text;
  std::u16string last = u"ア,名詞,ア,";
  for (int i = 0; i < lines; ++i) {
    std::u16string line;
    switch (other_shapes ? random() % 12 : 2 + random() % 10) {
      case 0:
        line = reading(3) + u",";  // one field
        break;
      case 1:
        line = reading(4) + u",名詞," + reading(3);  // no final comma
        break;
      case 2:
        line = last;  // the line before once more
        break;
      default:
        line = words[random() % std::size(words)] + (random() % 2 ? u",名詞," : u",動詞,自立,") +
               reading(5) + u",";
    }
    text += line;
    last = line;
    const auto end = random() % 10;
    text += end == 0 ? u"\n" : end == 1 ? u"\r" : u"\r\n";
  }
  return std::make_shared<const std::u16string>(text);
}

// The search cases: quick searches of every mode, vowel patterns, every line, and searches
// that capture less than the reading field or another field.
std::vector<Search> Searches(unsigned seed) {
  std::vector<Search> searches;
  for (const std::u16string word : {u"ン", u"ソウ", u"OUEん", u"A", u"あ"}) {
    for (int mode = 0; mode < kQuickSearchModeCount; ++mode)
      searches.push_back({*QuickSearchBody(word, mode)});
  }
  std::mt19937 random(seed);
  const std::u16string vowels = u"AIUEO.んー";
  for (int n = 0; n < 20; ++n) {
    std::u16string body = u"[^,]*?";
    const int length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) body += vowels[random() % vowels.size()];
    searches.push_back({body});
  }
  searches.push_back({u"[^,]*?"});
  searches.push_back(
      {u"[^,]*?", std::u16string(kDefaultPrefix), std::u16string(kDefaultSuffix), 1});  // filtered
  searches.push_back({u"[^,]*?,[^,]*?"});                // more than the last field
  searches.push_back({u"[^,]*?", u"^(.*?),", u".*$"});   // the first field
  searches.push_back({u"[^,]*?", u"^.*?,(", u"),"});     // not to the line's end
  searches.push_back({u"(ソ)[^,]*?", u"^.*?,", u",$"});  // less than the field
  searches.push_back({u"[^,]*?", u"", u""});             // no anchors at all
  return searches;
}

void ExpectRankedEqualsCollation(const dictionary::SharedText& text,
                                 const std::vector<Search>& searches, int& ranked) {
  for (const Search& search : searches) {
    SCOPED_TRACE(testing::Message() << "prefix " << testing::PrintToString(search.prefix)
                                    << " body " << testing::PrintToString(search.body) << " suffix "
                                    << testing::PrintToString(search.suffix));
    const auto [actual, by_rank] = Sorted(search, text);
    ASSERT_EQ(actual, CollationSorted(search, text));
    ranked += by_rank ? 1 : 0;
  }
}

TEST(SortRanks, RankedSortEqualsCollationSortOnGeneratedTexts) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const auto text = GeneratedText(seed, 150 + 70 * static_cast<int>(seed));
    KeepRanks(text, std::make_shared<const SortRanks>(SortRanks::Compute(*text)));
    int ranked = 0;
    ExpectRankedEqualsCollation(text, Searches(seed), ranked);
    EXPECT_GT(ranked, 30) << "seed " << seed;  // the ranks sorted most of the searches
  }
}

// Ranks read back from their serialised form sort as the computed ones.
TEST(SortRanks, SerialisedRanksSortAsComputedOnes) {
  const auto text = GeneratedText(9, 300);
  const SortRanks computed = SortRanks::Compute(*text);
  KeepRanks(text, std::make_shared<const SortRanks>(SortRanks::FromValues(
                      *text, {computed.Values().begin(), computed.Values().end()})));
  int ranked = 0;
  ExpectRankedEqualsCollation(text, Searches(9), ranked);
  EXPECT_GT(ranked, 30);

  std::vector<std::uint32_t> short_by_one(computed.Values().begin(), computed.Values().end());
  short_by_one.pop_back();
  EXPECT_THROW(SortRanks::FromValues(*text, short_by_one), std::invalid_argument);
}

// The ranks travel in the dictionary image: read back from a mapped image they sort as the
// computed ones, over the image's own text; an image without them, or with a count that is
// not the image's line count, gives none.
TEST(SortRanks, RanksFromTheImageSortAsComputedOnes) {
  const auto text = GeneratedText(12, 300, false);
  // The image's text has CR LF after every line, as a loaded dictionary's.
  std::u16string joined;
  for (std::size_t at = 0; at < text->size(); ++at) {
    const char16_t c = (*text)[at];
    if (c == u'\r' && at + 1 < text->size() && (*text)[at + 1] == u'\n') continue;
    joined += (c == u'\r' || c == u'\n') ? std::u16string(u"\r\n") : std::u16string(1, c);
  }
  const SortRanks computed = SortRanks::Compute(joined);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sortranks_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string dictionary_path = (folder / "dic.csv").string();
  { std::ofstream(dictionary_path) << "x"; }
  const dictionary::FileIdentity source = *dictionary::IdentifyFile(dictionary_path);
  const dictionary::ImageCache cache("");
  const auto open_with = [&](std::span<const std::uint32_t> ranks) {
    std::vector<std::uint32_t> line_starts;
    EXPECT_TRUE(cache.Write(dictionary_path, source,
                            dictionary::SearchTextContents(joined, line_starts, ranks)));
    return dictionary::DictionaryImage::Open(dictionary::ImageCache::BesidePath(dictionary_path),
                                             source);
  };

  const std::optional<dictionary::DictionaryImage> image = open_with(computed.Values());
  ASSERT_TRUE(image);
  const dictionary::SharedText mapped = image->Text();
  ASSERT_EQ(*mapped, joined);
  KeepRanks({}, nullptr);
  ASSERT_TRUE(KeepImageRanks(mapped, *image));
  EXPECT_TRUE(std::ranges::equal(KeptRanks(mapped)->Values(), computed.Values()));
  // Read in place, not copied: a search that never sorts pays nothing for them.
  EXPECT_EQ(KeptRanks(mapped)->Values().data(),
            image->SectionOf<std::uint32_t>(dictionary::kRanksSection)->data());
  int ranked = 0;
  ExpectRankedEqualsCollation(mapped, Searches(12), ranked);
  EXPECT_GT(ranked, 30);

  std::vector<std::uint32_t> one_short(computed.Values().begin(), computed.Values().end());
  one_short.pop_back();
  for (const std::span<const std::uint32_t> ranks :
       {std::span<const std::uint32_t>(), std::span<const std::uint32_t>(one_short)}) {
    const std::optional<dictionary::DictionaryImage> other = open_with(ranks);
    ASSERT_TRUE(other);
    KeepRanks({}, nullptr);
    EXPECT_FALSE(KeepImageRanks(other->Text(), *other));
    EXPECT_EQ(KeptRanks(other->Text()), nullptr);
  }
  std::filesystem::remove_all(folder);
}

// Which searches the ranks may sort: only a whole line captured at its last field has the
// result line that was ranked.
TEST(SortRanks, OnlyWholeLinesCapturedAtTheirLastFieldAreRanked) {
  const auto text = std::make_shared<const std::u16string>(
      u"素麺,名詞,ソウメン,\r\nABC,名詞,エービーシー,\r\n走る,動詞,ハシル\r\nabc,名詞,エービーシー,"
      u"\r\n");
  KeepRanks(text, std::make_shared<const SortRanks>(SortRanks::Compute(*text)));
  const struct {
    Search search;
    bool ranked;
  } cases[] = {
      {{u"[^,]*?"}, true},
      {{u"[^,]*?ン"}, true},
      {{u"(ソ)[^,]*?"}, true},                    // group 1 is still the field
      {{u"[^,]*?", u"^.*?,(", u"),"}, false},     // "名詞": no "$"
      {{u"[^,]*?,[^,]*?"}, false},                // "名詞,ソウメン"
      {{u"(ソ)[^,]*?", u"^.*?,", u",$"}, false},  // "ソ"
      {{u"[^,]*?", u"^(.*?),", u".*$"}, false},
      {{u"[^,]*?", u"", u""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.search.prefix + c.search.body + c.search.suffix));
    const auto [actual, by_rank] = Sorted(c.search, text);
    EXPECT_EQ(by_rank, c.ranked);
    EXPECT_EQ(actual, CollationSorted(c.search, text));
  }
  // Equal but for case: the line that comes first in the dictionary stays first.
  EXPECT_EQ(Sorted({u"[^,]*?"}, text).first,
            u"えーびーしー ABC,名詞,エービーシー,\r\nえーびーしー abc,名詞,エービーシー,\r\n"
            u"そうめん 素麺,名詞,ソウメン,\r\n");
}

// Without kept ranks a search that sorts a large share of the lines gets them for the text (from
// its own sort when it has every line of the ranked shape), and a small one does not.
TEST(SortRanks, ComputedOnceByTheFirstLargeSortOfADictionary) {
  const auto text = GeneratedText(4, 500, false);
  const Search every_line{u"[^,]*?"};
  const Search nouns{u"[^,]*?", std::u16string(kDefaultPrefix), std::u16string(kDefaultSuffix), 1};
  KeepRanks({}, nullptr);
  EXPECT_FALSE(Sorted({u"[^,]*?ンンン"}, text).second);
  EXPECT_EQ(KeptRanks(text), nullptr);
  for (const Search& first : {every_line, nouns}) {
    const auto fresh = std::make_shared<const std::u16string>(*text);
    const auto [sorted, by_rank] = Sorted(first, fresh);
    EXPECT_TRUE(by_rank);
    EXPECT_EQ(sorted, CollationSorted(first, fresh));
    const std::shared_ptr<const SortRanks> kept = KeptRanks(fresh);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->LineCount(), 500u);
    // Both ways give the ranks Compute gives.
    EXPECT_TRUE(std::ranges::equal(kept->Values(), SortRanks::Compute(*fresh).Values()));
    EXPECT_TRUE(Sorted({u"[^,]*?ン"}, fresh).second);
    EXPECT_EQ(KeptRanks(fresh), kept);
  }
  // Another dictionary (a merge makes a new text) never uses them.
  EXPECT_EQ(KeptRanks(text), nullptr);
}

// The full dictionary, when it is there: every quick-search mode and the every-line search.
TEST(SortRanks, RankedSortEqualsCollationSortOnTheFullDictionary) {
  const std::string path =
      dictionary::DictionaryFilePath(dictionary::ExecutableFolder());  // build/<preset>/bin
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
  const auto text = dictionary::LoadSearchText(path);
  KeepRanks(text, std::make_shared<const SortRanks>(SortRanks::Compute(*text)));
  std::vector<Search> searches;
  for (const std::u16string word : {u"ン", u"ソウ", u"OUEん"}) {
    for (int mode = 0; mode < kQuickSearchModeCount; mode += 4)
      searches.push_back({*QuickSearchBody(word, mode)});
  }
  searches.push_back({u"[^,]*?"});
  searches.push_back(
      {u"[^,]*?", std::u16string(kDefaultPrefix), std::u16string(kDefaultSuffix), 1});
  int ranked = 0;
  ExpectRankedEqualsCollation(text, searches, ranked);
  EXPECT_EQ(ranked, static_cast<int>(searches.size()));
}

}  // namespace
}  // namespace tovanel::search
