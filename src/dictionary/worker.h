// Work on a second thread, the one way the program does it (core, window and command line): a
// std::jthread whose job may throw (what it throws, std::bad_alloc included, is carried back
// to the owner or handed to the owner's report, never left to end the program) and is asked
// to stop through its std::stop_token when the owner leaves early or is itself stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace tovanel::dictionary {

// Test seam: called on the worker's thread before every job; a test makes it throw (a
// std::bad_alloc) to show that a worker's failure reaches the caller. Null in the program.
using WorkerStartHook = void (*)();
void SetWorkerStartHook(WorkerStartHook hook);
void RunWorkerStartHook();

// Where a worker's error goes when nobody joins the worker to take it: called on the
// worker's thread with what the job threw.
using ErrorReport = std::function<void(std::exception_ptr)>;

// Runs `step`; what it throws goes to `report` (when given). A report that throws in turn is
// dropped: on a worker's thread nothing may end the program. False when `step` threw.
template <typename Step>
bool RunGuarded(Step&& step, const ErrorReport& report = {}) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    try {
      if (report) report(std::current_exception());
    } catch (...) {
    }
    return false;
  }
}

// One job on its own thread. Its stop token is requested by RequestStop, by `outer` (when
// given) and by the destructor, which then joins; an error nobody asked for by then is dropped
// (the owner is leaving by an error of its own, or no longer needs the job).
class Worker {
 public:
  // `job` is called with a std::stop_token, or with nothing.
  template <typename Job>
  explicit Worker(Job job, std::stop_token outer = {})
      : Worker(std::move(job), ErrorReport(), outer) {}
  // The same, and what the job throws also goes to `report` as soon as it is thrown (for an
  // owner that never joins, as a window's).
  template <typename Job>
  Worker(Job job, ErrorReport report, std::stop_token outer = {})
      : m_thread(
            [this, job = std::move(job), report = std::move(report)](std::stop_token stop) mutable {
              std::exception_ptr error;
              try {
                RunWorkerStartHook();
                if constexpr (std::is_invocable_v<Job&, std::stop_token>) {
                  job(std::move(stop));
                } else {
                  job();
                }
              } catch (...) {
                error = std::current_exception();
                RunGuarded([&] { std::rethrow_exception(error); }, report);
              }
              Finish(error);
            }) {
    if (outer.stop_possible()) m_forward.emplace(outer, Forward{m_thread.get_stop_source()});
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() = default;

  // Waits for the job to end and rethrows what it threw.
  void Join() {
    if (m_thread.joinable()) m_thread.join();
    if (m_error) std::rethrow_exception(m_error);
  }
  // Waits at most `timeout`; true when the job has ended, with Error() then telling how.
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, timeout, [this] { return m_done; });
  }
  // What the job threw; only meaningful once WaitFor said it has ended.
  std::exception_ptr Error() {
    const std::lock_guard lock(m_mutex);
    return m_error;
  }
  void RequestStop() { m_thread.request_stop(); }

 private:
  struct Forward {
    mutable std::stop_source source;
    void operator()() const { source.request_stop(); }
  };
  void Finish(std::exception_ptr error) {
    {
      const std::lock_guard lock(m_mutex);
      m_error = std::move(error);
      m_done = true;
    }
    m_ended.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_done = false;  // guarded by m_mutex, like m_error until the thread is joined
  std::exception_ptr m_error;
  // Before the thread, so that the thread is stopped and joined before anything else goes.
  std::optional<std::stop_callback<Forward>> m_forward;
  std::jthread m_thread;
};

// Runs `second` on a worker and `first` here, each given `stop` (or nothing, as it takes),
// and returns when both have ended. Rethrows the first's error (once the second has been
// stopped and joined), else the second's.
template <typename First, typename Second>
void RunHalves(First first, Second second, std::stop_token stop = {}) {
  Worker worker(std::move(second), stop);
  if constexpr (std::is_invocable_v<First&, std::stop_token>) {
    first(std::move(stop));
  } else {
    first();
  }
  worker.Join();
}

}  // namespace tovanel::dictionary
