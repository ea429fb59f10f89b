#include "search/searchrun.h"

#include "linesof.h"

#include "search/partsofspeech.h"
#include "search/regexp.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tovanel::search {
namespace {

// Processor time of every thread of this process so far.
std::chrono::nanoseconds ProcessCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The window as the search sees it, recording every caption and result box it was given.
class FakeView : public SearchView {
 public:
  std::u16string body, prefix = u"^.*?,(", suffix = u"),$";
  int filter_index = -1;
  bool sort = true;
  std::vector<std::u16string> captions;
  std::vector<std::vector<std::u16string>> results;  // every text Memo1 received
  std::function<void()> on_events;                   // what a progress step's events do
  std::function<bool()> on_poll;                     // whether the user asked to cancel

  std::u16string PatternBody() const override { return body; }
  std::u16string PatternPrefix() const override { return prefix; }
  std::u16string PatternSuffix() const override { return suffix; }
  int FilterIndex() const override { return filter_index; }
  std::u16string FilterItemText(int index) const override {
    return std::u16string(kPartsOfSpeech[static_cast<std::size_t>(index)]);
  }
  bool SortChecked() const override { return sort; }
  void SetCaption(std::u16string_view caption) override { captions.emplace_back(caption); }
  void SetResultLines(ResultLines lines) override { results.push_back(LinesOf(lines)); }
  void ProcessPendingEvents() override {
    if (on_events) on_events();
  }
  bool PollCancel() override { return on_poll && on_poll(); }
  const std::vector<std::u16string>& Memo() const { return results.back(); }
};

std::shared_ptr<const std::u16string> Text(const std::u16string& text) {
  return std::make_shared<const std::u16string>(text);
}

// n lines "w<i>,名詞,ソウ,", with "動詞" in place of "名詞" where `verb(i)` holds.
std::shared_ptr<const std::u16string> Numbered(int n, const std::function<bool(int)>& verb) {
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    const std::string number = std::to_string(i);
    text += u'w';
    text.append(number.begin(), number.end());
    text += verb(i) ? u",動詞" : u",名詞";
    text += u",ソウ,\r\n";
  }
  return Text(text);
}

const std::u16string kDictionary =
    u"素麺,名詞,一般,ソウメン,\r\n"
    u"ポケモン,名詞,固有名詞,ポケモン,\r\n"
    u"掃除,名詞,サ変接続,ソウジ,\r\n"
    u"走る,動詞,自立,ハシル,\r\n"
    u"草原,名詞,一般,ソウゲン,\r\n";

TEST(RunSearch, RhymeSearchGivesReadingInHiraganaAndTheLine) {
  FakeView view;
  view.body = u"OUEん";
  RunSearch(view, Text(kDictionary));
  EXPECT_EQ(view.Memo(), (std::vector<std::u16string>{u"そうげん 草原,名詞,一般,ソウゲン,",
                                                      u"そうめん 素麺,名詞,一般,ソウメン,"}));
  EXPECT_EQ(view.captions,
            (std::vector<std::u16string>{u"Tovanel search...", u"Tovanel 0%", u"Tovanel sort...",
                                         u"Tovanel wait...", u"Tovanel 2 items found."}));
  EXPECT_TRUE(view.results.front().empty());  // cleared when the search begins
}

TEST(RunSearch, SortOffKeepsDictionaryOrder) {
  FakeView view;
  view.body = u"そう[^,]*?";
  view.sort = false;
  RunSearch(view, Text(kDictionary));
  EXPECT_EQ(view.Memo(), (std::vector<std::u16string>{u"そうめん 素麺,名詞,一般,ソウメン,",
                                                      u"そうじ 掃除,名詞,サ変接続,ソウジ,",
                                                      u"そうげん 草原,名詞,一般,ソウゲン,"}));
  view.sort = true;
  RunSearch(view, Text(kDictionary));
  EXPECT_EQ(view.Memo(), (std::vector<std::u16string>{u"そうげん 草原,名詞,一般,ソウゲン,",
                                                      u"そうじ 掃除,名詞,サ変接続,ソウジ,",
                                                      u"そうめん 素麺,名詞,一般,ソウメン,"}));
}

TEST(RunSearch, WithoutGroupTheLineIsTheMatchAlone) {
  FakeView view;
  view.body = u"ポケ";
  view.prefix = u"^";
  view.suffix = u"";
  RunSearch(view, Text(kDictionary));
  EXPECT_EQ(view.Memo(), std::vector<std::u16string>{u"ポケ"});
  EXPECT_EQ(view.captions.back(), u"Tovanel 1 items found.");
}

// A view without events gets a big result's lines built in two halves: the same lines in the
// same order as the view with events gets them, filtered and sorted alike.
TEST(RunSearch, AViewWithoutEventsGetsTheSameLinesBuiltInHalves) {
  class EventlessView : public FakeView {
   public:
    bool HandlesEvents() const override { return false; }
    bool MayCancel() const override { return false; }
  };
  // Enough matches for two threads, every seventh a verb.
  const auto text = Numbered(70001, [](int i) { return i % 7 == 0; });
  for (const int filter : {-1, 0, 2}) {
    for (const bool sort : {false, true}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " sort " << sort);
      FakeView with_events;
      EventlessView eventless;
      for (FakeView* view : {&with_events, static_cast<FakeView*>(&eventless)}) {
        view->body = u"ソウ";
        view->filter_index = filter;
        view->sort = sort;
        RunSearch(*view, text);
      }
      ASSERT_FALSE(eventless.Memo().empty());
      EXPECT_EQ(eventless.Memo(), with_events.Memo());
      EXPECT_EQ(eventless.captions.back(), with_events.captions.back());
    }
  }
}

TEST(RunSearch, ProgressEveryHundredthMatch) {
  FakeView view;
  view.body = u"ソウ";
  view.sort = false;
  int events = 0;
  view.on_events = [&] { ++events; };
  RunSearch(view, Numbered(250, [](int) { return false; }));
  EXPECT_EQ(view.captions, (std::vector<std::u16string>{
                               u"Tovanel search...", u"Tovanel 0%", u"Tovanel 40%", u"Tovanel 80%",
                               u"Tovanel wait...", u"Tovanel 250 items found."}));
  EXPECT_EQ(events, 3);
  EXPECT_EQ(view.Memo().size(), 250u);
}

TEST(RunSearch, FilterKeepsMatchingLinesButCountsAll) {
  FakeView view;
  view.body = u"ソウ";
  view.filter_index = 2;  // 動詞
  RunSearch(view, Numbered(10, [](int i) { return i % 3 == 1; }));
  EXPECT_EQ(view.Memo().size(), 3u);
  EXPECT_EQ(view.captions.back(), u"Tovanel 10 items found.");
  // Match 0 was filtered out, so no progress step at all.
  EXPECT_EQ(std::count(view.captions.begin(), view.captions.end(), u"Tovanel 0%"), 0);

  view.filter_index = 1;  // 名詞 also keeps 固有名詞
  view.body = u"[^,]*?";
  RunSearch(view, Text(u"a,固有名詞,ア,\r\nb,動詞,イ,\r\n"));
  EXPECT_EQ(view.Memo(), std::vector<std::u16string>{u"あ a,固有名詞,ア,"});

  for (const int none : {-1, 0}) {
    view.filter_index = none;
    RunSearch(view, Text(kDictionary));
    EXPECT_EQ(view.Memo().size(), 5u);
  }
}

TEST(RunSearch, FilterChangedDuringProgressAppliesToLaterMatches) {
  FakeView view;
  view.body = u"ソウ";
  view.sort = false;
  view.on_events = [&] { view.filter_index = 2; };
  RunSearch(view, Numbered(150, [](int i) { return i == 120; }));
  // The first progress step (match 0) switches the filter to 動詞 for every later match.
  EXPECT_EQ(view.Memo(),
            (std::vector<std::u16string>{u"そう w0,名詞,ソウ,", u"そう w120,動詞,ソウ,"}));
  EXPECT_EQ(view.captions.back(), u"Tovanel 150 items found.");
}

TEST(RunSearch, InvalidPatternLeavesWaitCaptionAndEmptyResult) {
  FakeView view;
  view.body = u"(O";
  try {
    RunSearch(view, Text(kDictionary));
    FAIL();
  } catch (const RegExpError& e) {
    EXPECT_STREQ(e.what(),
                 "正規表現の誤り: 入力の 2 文字目「O」の後: ) がありません "
                 "(missing closing parenthesis)");
  }
  EXPECT_EQ(view.captions.back(), u"Tovanel wait...");
  EXPECT_TRUE(view.Memo().empty());
}

// The place of the fault is counted in characters of the field the user typed it in, not
// in the expanded final pattern; the engine's words stay at the end.
TEST(RunSearch, InvalidPatternNamesThePlaceInWhatWasTyped) {
  struct Case {
    std::u16string prefix, body, suffix;
    std::string message;
  };
  const Case cases[] = {
      {u"^.*?,(", u"[ア", u"),$",
       "正規表現の誤り: 入力の 2 文字目「ア」の後: ] がありません "
       "(missing terminating ] for character class)"},
      // Inside the expansion of two vowel letters, counted as three typed characters.
      {u"^.*?,(", u"OA**", u"),$",
       "正規表現の誤り: 入力の 4 文字目「*」: 繰り返しの記号の前に繰り返す文字がありません "
       "(quantifier does not follow a repeatable item)"},
      // A character outside the BMP is one character.
      {u"^.*?,(", u"𠮷[", u"),$",
       "正規表現の誤り: 入力の 2 文字目「[」の後: ] がありません "
       "(missing terminating ] for character class)"},
      {u"^.*?,(", u"ア)", u"),$",
       "正規表現の誤り: 後ろに付く部分の 1 文字目「)」: 対応する ( のない ) があります "
       "(unmatched closing parenthesis)"},
      {u"*^.*?,(", u"ア", u"),$",
       "正規表現の誤り: 前に付く部分の 1 文字目「*」: 繰り返しの記号の前に繰り返す文字がありません "
       "(quantifier does not follow a repeatable item)"},
      {u"^.*?,((", u"", u"),$",
       "正規表現の誤り: 入力の末尾: ) がありません (missing closing parenthesis)"},
  };
  for (const Case& c : cases) {
    FakeView view;
    view.prefix = c.prefix;
    view.body = c.body;
    view.suffix = c.suffix;
    try {
      RunSearch(view, Text(kDictionary));
      ADD_FAILURE() << c.message;
    } catch (const RegExpError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(RunSearch, EmptyDictionaryAndNoMatch) {
  for (const std::u16string& text : {std::u16string(), kDictionary}) {
    FakeView view;
    view.body = u"ヌヌヌ";
    RunSearch(view, Text(text));
    EXPECT_TRUE(view.Memo().empty());
    EXPECT_EQ(view.captions,
              (std::vector<std::u16string>{u"Tovanel search...", u"Tovanel sort...",
                                           u"Tovanel wait...", u"Tovanel 0 items found."}));
  }
}

TEST(RunSearch, NestedSearchRunsToItsEndInsideTheFirst) {
  FakeView view;
  view.body = u"ソウ";
  view.sort = false;
  const auto outer_text = Numbered(250, [](int) { return false; });
  bool nested = false;
  view.on_events = [&] {
    if (nested) return;
    nested = true;
    // The user edits the body and searches again while the first search runs.
    view.body = u"ハシル";
    RunSearch(view, Text(kDictionary));
    EXPECT_EQ(view.Memo(), std::vector<std::u16string>{u"はしる 走る,動詞,自立,ハシル,"});
    EXPECT_EQ(view.captions.back(), u"Tovanel 1 items found.");
  };
  RunSearch(view, outer_text);
  EXPECT_TRUE(nested);
  EXPECT_EQ(view.Memo().size(), 250u);
  EXPECT_EQ(view.captions.back(), u"Tovanel 250 items found.");
}

// Dictionary-shaped lines, enough for a pattern that backtracks on every line to run for
// minutes, and long enough for the two-thread search.
std::shared_ptr<const std::u16string> LargeDictionary() {
  std::u16string text;
  const std::u16string readings[] = {u"ソウメン", u"ポケモン", u"ソウジ", u"ハシル", u"ソウゲン"};
  for (int i = 0; i < 60000; ++i) {
    const std::u16string& reading = readings[i % 5];
    text += u"語" + reading + u",名詞,一般,*,*,*,*,語,";
    text += reading + u"," + reading + u",\r\n";
  }
  return Text(text);
}

// Promptness is measured in the processor time the search spends after the request, which a
// busy machine does not stretch (wall time does: a descheduled thread is not a slow cancel).
// Two searching threads may each run up to 100 ms; the wall bound only catches a hang.
TEST(RunSearch, CatastrophicPatternIsCancelledWithin100Milliseconds) {
  using Clock = std::chrono::steady_clock;
  FakeView view;
  view.prefix = u"^(.*?,)*(.*?,)*(.*?,)*Q(";
  view.body = u"ン";
  const auto dictionary = LargeDictionary();
  std::atomic<bool> requested = false;
  Clock::time_point request_time;
  std::chrono::nanoseconds request_cpu{};
  view.on_poll = [&] { return requested.load(); };
  // The user presses Esc a while after the search began, from outside the searching thread.
  std::jthread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    request_cpu = ProcessCpuTime();
    request_time = Clock::now();
    requested = true;
  });
  EXPECT_THROW(RunSearch(view, dictionary), SearchCancelled);
  const std::chrono::nanoseconds end_cpu = ProcessCpuTime();
  const Clock::time_point end = Clock::now();
  user.join();
  ASSERT_TRUE(requested);
  EXPECT_LT(end_cpu - request_cpu, std::chrono::milliseconds(200))
      << std::chrono::duration<double, std::milli>(end - request_time).count() << " ms wall";
  EXPECT_LT(end - request_time, std::chrono::seconds(2));
  EXPECT_EQ(view.captions.back(), u"Tovanel wait...");
  EXPECT_TRUE(view.Memo().empty());
}

TEST(RunSearch, CancelDuringTheResultLinesShowsNothingAndNoCount) {
  FakeView view;
  view.body = u"ソウ";
  view.sort = false;
  bool requested = false;
  view.on_events = [&] { requested = true; };
  view.on_poll = [&] { return requested; };
  EXPECT_THROW(RunSearch(view, Numbered(250, [](int) { return false; })), SearchCancelled);
  EXPECT_EQ(view.captions.back(), u"Tovanel wait...");
  EXPECT_TRUE(view.Memo().empty());
  // Never asked: the search ends as always.
  view.on_poll = nullptr;
  RunSearch(view, Numbered(250, [](int) { return false; }));
  EXPECT_EQ(view.captions.back(), u"Tovanel 250 items found.");
}

TEST(ProgressPercent, RoundsHalvesToEven) {
  struct Case {
    std::size_t i, c;
    int percent;
  };
  for (const Case& c : {Case{100, 800, 12}, Case{300, 800, 38}, Case{200, 201, 100},
                        Case{0, 250, 0}, Case{100, 250, 40}, Case{1, 200, 0}, Case{3, 200, 2}}) {
    EXPECT_EQ(ProgressPercent(c.i, c.c), c.percent) << c.i << "/" << c.c;
  }
}

}  // namespace
}  // namespace tovanel::search
