// The window's rhyme worker under every order of the window's requests: each interleaving is
// set up while the worker is held inside the delivery of a first reading, then let go.
// Whatever the order, the newest reading asked for is answered, and a stale search shows no
// results.
#include "ui/rhymesearcher.h"

#include "rhyme/rhymeindex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovanel::ui {
namespace {

const char16_t kDictionary[] =
    u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,\r\n"
    u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,\r\n"
    u"円,名詞,一般,*,*,*,*,円,エン,エン,\r\n";

constexpr auto kPatience = std::chrono::seconds(30);

// Takes the worker's outcomes; while held, the worker waits inside its delivery.
class Recorder {
 public:
  void Deliver(RhymeOutcome outcome) {
    std::unique_lock lock(m_mutex);
    m_outcomes.push_back(std::move(outcome));
    m_held = m_hold;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_hold; });
    m_held = false;
  }
  void Hold() {
    const std::lock_guard lock(m_mutex);
    m_hold = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [this] { return m_held; });
  }
  void Release() {
    {
      const std::lock_guard lock(m_mutex);
      m_hold = false;
    }
    m_changed.notify_all();
  }
  std::vector<RhymeOutcome> Outcomes() {
    const std::lock_guard lock(m_mutex);
    return m_outcomes;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RhymeOutcome> m_outcomes;
  bool m_hold = false;
  bool m_held = false;
};

bool WaitUntilIdle(RhymeSearcher& searcher) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!searcher.Idle()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Ascii(const std::u16string& text) { return {text.begin(), text.end()}; }

// "<analysis generation>/<search generation> <query>", as the window would check an outcome.
std::string Describe(const RhymeOutcome& outcome) {
  return std::to_string(outcome.analysis_generation) + '/' +
         std::to_string(outcome.search_generation) + ' ' + Ascii(outcome.query);
}

struct Interleaving {
  const char* name;
  // As the window sends them: "read <text> <analysis>" (a key press), "search <text>
  // <analysis> <search>" (Enter or the live delay), "current <search>" (a key press, leaving
  // the tab or the notebook, making older searches stale).
  std::vector<std::string> steps;
  std::vector<std::string> outcomes;  // after the first, "1/0 eN"
};

void PrintTo(const Interleaving& interleaving, std::ostream* os) { *os << interleaving.name; }

class RhymeSearcherOrder : public ::testing::TestWithParam<Interleaving> {};

TEST_P(RhymeSearcherOrder, EveryReadingIsAnsweredOrSuperseded) {
  const auto text = std::make_shared<const std::u16string>(kDictionary);
  Recorder recorder;
  RhymeSearcher searcher([&](RhymeOutcome outcome) { recorder.Deliver(std::move(outcome)); });
  // On any early return too: the searcher joins its worker, which must not wait then.
  struct LetGo {
    Recorder& recorder;
    ~LetGo() { recorder.Release(); }
  } let_go{recorder};
  recorder.Hold();
  RhymeRequest first;
  first.query = u"eN";
  first.analysis_generation = 1;
  searcher.Post(first);
  ASSERT_TRUE(recorder.WaitUntilHeld());
  for (const std::string& step : GetParam().steps) {
    std::istringstream words(step);
    std::string kind;
    std::string query;
    std::uint64_t generation = 0;
    words >> kind;
    if (kind == "current") {
      words >> generation;
      searcher.SetCurrentSearch(generation);
      continue;
    }
    RhymeRequest request;
    words >> query >> request.analysis_generation;
    request.query.assign(query.begin(), query.end());
    if (kind == "search") {
      words >> request.search_generation;
      searcher.SetCurrentSearch(request.search_generation);
      request.dictionary_text = text;
    }
    searcher.Post(std::move(request));
  }
  recorder.Release();
  ASSERT_TRUE(WaitUntilIdle(searcher));
  const std::vector<RhymeOutcome> delivered = recorder.Outcomes();
  std::vector<std::string> seen;
  for (std::size_t i = 1; i < delivered.size(); ++i) seen.push_back(Describe(delivered[i]));
  EXPECT_EQ(seen, GetParam().outcomes);
  for (const RhymeOutcome& outcome : delivered) {
    // Every answer carries the reading of its own text; only a current search, results.
    EXPECT_EQ(Ascii(outcome.message), "");
    EXPECT_TRUE(outcome.analysis.starts_with(outcome.query + u" → ")) << Describe(outcome);
    EXPECT_EQ(outcome.rows.Count() > 0, outcome.search_generation != 0) << Describe(outcome);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Interleavings, RhymeSearcherOrder,
    ::testing::Values(
        Interleaving{"ReadingThenSearchOfItsText", {"read aeN 2", "search aeN 2 1"}, {"2/1 aeN"}},
        Interleaving{
            "ReadingSearchNotebook", {"read aeN 2", "search aeN 2 1", "current 2"}, {"2/0 aeN"}},
        Interleaving{"ReadingSearchTabSwitchThenNewerReading",
                     {"read aeN 2", "search aeN 2 1", "current 2", "read aaeN 3"},
                     {"3/0 aaeN"}},
        Interleaving{"ReadingSearchKeyPressWithLiveSearch",
                     {"read aeN 2", "search aeN 2 1", "read aaeN 3", "current 2"},
                     {"3/0 aaeN"}},
        Interleaving{"SearchOfAnAnsweredReadingThenTabSwitch", {"search eN 1 1", "current 2"}, {}},
        Interleaving{"TwoReadingsSearchOfTheNewer",
                     {"read aeN 2", "read aaeN 3", "search aaeN 3 1"},
                     {"3/1 aaeN"}},
        Interleaving{"NewerSearchReplacesTheWaitingOne",
                     {"read aeN 2", "search aeN 2 1", "read aaeN 3", "search aaeN 3 2"},
                     {"3/2 aaeN"}},
        Interleaving{"SearchThenReadingThenOptionChange",
                     {"search eN 1 1", "read aeN 2", "current 2"},
                     {"2/0 aeN"}}),
    [](const auto& entry) { return std::string(entry.param.name); });

// A search over a new dictionary (after the hidden merge) stops the build of the old one's
// index instead of waiting for it.
// A delivery that throws (the window out of memory, say) comes back as that outcome's error,
// and the worker goes on answering.
TEST(RhymeSearcherDelivery, ACallbackThatThrowsGetsItsErrorAndTheWorkerGoesOn) {
  Recorder recorder;
  std::atomic<int> calls{0};
  RhymeSearcher searcher([&](RhymeOutcome outcome) {
    if (calls++ == 0) throw std::runtime_error("配達に失敗");
    recorder.Deliver(std::move(outcome));
  });
  RhymeRequest search;
  search.query = u"aeN";
  search.analysis_generation = 1;
  search.search_generation = 1;
  search.dictionary_text = std::make_shared<const std::u16string>(kDictionary);
  searcher.SetCurrentSearch(1);
  searcher.Post(search);
  ASSERT_TRUE(WaitUntilIdle(searcher));
  search.analysis_generation = search.search_generation = 2;
  searcher.SetCurrentSearch(2);
  searcher.Post(search);
  ASSERT_TRUE(WaitUntilIdle(searcher));
  const std::vector<RhymeOutcome> delivered = recorder.Outcomes();
  ASSERT_EQ(delivered.size(), 2U);
  EXPECT_TRUE(delivered[0].error != nullptr);
  EXPECT_EQ(delivered[0].message, u"配達に失敗");
  EXPECT_EQ(delivered[0].search_generation, 1U);
  EXPECT_EQ(delivered[1].error, nullptr);
  EXPECT_EQ(delivered[1].rows.Count(), 3U);
}

TEST(RhymeSearcherBuild, ASearchOverANewDictionaryStopsTheOldOnesBuild) {
  static constexpr char16_t kKana[] =
      u"アイウエオカキクケコサシスセソタチツテトナニヌネノマミムメモ";
  std::u16string large_text;
  for (int i = 0; i < 200000; ++i) {
    std::u16string reading;
    for (int rest = i; rest > 0 || reading.empty(); rest /= 30) reading += kKana[rest % 30];
    large_text += u"語" + reading + u",名詞,一般,*,*,*,*,語," + reading + u',' + reading + u",\r\n";
  }
  const dictionary::SharedText large(std::move(large_text));
  using Clock = std::chrono::steady_clock;
  // Processor time of this process, all its threads: a build left running would spend its
  // own, however busy the machine is with other processes (wall time is not: it failed under
  // the thread sanitizer beside other tests).
  const auto processor = [] {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto build_start = processor();
  ASSERT_NE(rhyme::RhymeIndex::Build(large, ""), nullptr);
  const auto build = processor() - build_start;

  Recorder recorder;
  RhymeSearcher searcher([&](RhymeOutcome outcome) { recorder.Deliver(std::move(outcome)); });
  searcher.Prepare(large, "");
  // Taken: the worker is building.
  const auto deadline = Clock::now() + kPatience;
  while (searcher.Waiting() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(searcher.Waiting());
  RhymeRequest search;
  search.query = u"aeN";
  search.analysis_generation = 1;
  search.search_generation = 1;
  search.dictionary_text = std::make_shared<const std::u16string>(kDictionary);
  const auto posted = processor();
  searcher.SetCurrentSearch(1);
  searcher.Post(search);
  ASSERT_TRUE(WaitUntilIdle(searcher));
  const auto answered = processor() - posted;
  const std::vector<RhymeOutcome> delivered = recorder.Outcomes();
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_EQ(Describe(delivered[0]), "1/1 aeN");
  EXPECT_EQ(delivered[0].rows.Count(), 3U);  // 円 agrees in its 2 morae
  // Half: a stop is noticed between steps of the build, and one step (a sort of the keys) can
  // take a fifth of it under the thread sanitizer; a build left to finish spends nearly all.
  EXPECT_LT(answered, build / 2) << std::chrono::duration<double, std::milli>(answered).count()
                                 << " ms of processor time against a build of "
                                 << std::chrono::duration<double, std::milli>(build).count()
                                 << " ms";
}

}  // namespace
}  // namespace tovanel::ui
