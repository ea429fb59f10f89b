#include "ui/verseworker.h"

#include <chrono>
#include <utility>

namespace tovanel::ui {

VerseWorker::VerseWorker(Deliver deliver) : m_deliver(std::move(deliver)) {}

VerseWorker::~VerseWorker() = default;

void VerseWorker::Post(std::vector<std::u16string> lines, std::uint64_t generation) {
  {
    const std::lock_guard lock(m_mutex);
    m_waiting = Request{std::move(lines), generation};
    if (!m_thread.joinable()) m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  m_wake.notify_one();
}

void VerseWorker::Run(std::stop_token stop) {
  while (true) {
    Request request;
    {
      std::unique_lock lock(m_mutex);
      if (!m_wake.wait(lock, stop, [this] { return m_waiting.has_value(); })) return;
      request = std::move(*m_waiting);
      m_waiting.reset();
    }
    VerseOutcome outcome;
    outcome.generation = request.generation;
    const auto start = std::chrono::steady_clock::now();
    // No exception may leave the thread: a failure travels to the window as a message.
    try {
      outcome.verse = m_reader.Read(request.lines);
    } catch (const std::exception& e) {
      outcome.message = e.what();
    } catch (...) {
      outcome.message = "the verse could not be read";
    }
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    try {
      m_deliver(std::move(outcome));
    } catch (...) {
    }
  }
}

}  // namespace tovanel::ui
