#include "dictionary/worker.h"

#include "dictionary/encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>

namespace tovanel::dictionary {
namespace {

using namespace std::chrono_literals;

// Waits for a stop request, bounded so that a lost request fails the test instead of hanging.
bool WaitForStop(const std::stop_token& stop) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!stop.stop_requested()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(RunHalves, CarriesTheWorkersErrorHome) {
  bool first_ran = false;
  EXPECT_THROW(RunHalves([&] { first_ran = true; }, [] { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_TRUE(first_ran);
}

TEST(RunHalves, TheCallersErrorStopsTheWorkerAndWins) {
  std::atomic<bool> stopped{false};
  EXPECT_THROW(RunHalves([] { throw std::runtime_error("first"); },
                         [&](std::stop_token stop) {
                           stopped = WaitForStop(stop);
                           throw std::bad_alloc();  // dropped: the first half's error wins
                         }),
               std::runtime_error);
  EXPECT_TRUE(stopped);
}

TEST(RunHalves, PassesTheOuterStopToBothHalves) {
  std::stop_source outer;
  std::atomic<bool> second_stopped{false};
  RunHalves(
      [&](std::stop_token stop) {
        outer.request_stop();
        EXPECT_TRUE(stop.stop_requested());
      },
      [&](std::stop_token stop) { second_stopped = WaitForStop(stop); }, outer.get_token());
  EXPECT_TRUE(second_stopped);
}

TEST(Worker, WaitForTellsWhenTheJobEndedAndHowItEnded) {
  std::atomic<bool> release{false};
  Worker worker([&] {
    while (!release) std::this_thread::sleep_for(1ms);
    throw std::runtime_error("late");
  });
  EXPECT_FALSE(worker.WaitFor(5ms));
  release = true;
  while (!worker.WaitFor(10ms)) {
  }
  EXPECT_TRUE(worker.Error() != nullptr);
  EXPECT_THROW(worker.Join(), std::runtime_error);
}

// An owner that never joins hears of the error all the same, on the worker's thread, and a
// report that throws in its turn ends nothing.
TEST(Worker, HandsTheJobsErrorToTheReport) {
  for (const bool report_throws : {false, true}) {
    std::atomic<int> reports{0};
    std::string what;
    Worker worker([] { throw std::bad_alloc(); },
                  [&](std::exception_ptr error) {
                    try {
                      std::rethrow_exception(error);
                    } catch (const std::bad_alloc& e) {
                      what = e.what();
                    }
                    ++reports;
                    if (report_throws) throw std::runtime_error("the report failed too");
                  });
    while (!worker.WaitFor(10ms)) {
    }
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(what.empty());
    EXPECT_THROW(worker.Join(), std::bad_alloc);
  }
  EXPECT_TRUE(RunGuarded([] {}));
  EXPECT_FALSE(RunGuarded([] { throw 7; }, [](std::exception_ptr) { throw 8; }));
}

// A failing allocation on the decoder's second thread reaches the caller.
TEST(WorkerStartHook, DecodeCarriesAFailingWorkerHome) {
  const std::string bytes = "abc\r\ndef\r\nghi\r\njkl\r\n";
  ASSERT_EQ(DecodeShiftJis(bytes, nullptr, 1), u"abc\r\ndef\r\nghi\r\njkl\r\n");
  SetWorkerStartHook([] { throw std::bad_alloc(); });
  EXPECT_THROW(DecodeShiftJis(bytes, nullptr, 1), std::bad_alloc);
  SetWorkerStartHook(nullptr);
}

}  // namespace
}  // namespace tovanel::dictionary
