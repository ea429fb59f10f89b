#include "ui/verseworker.h"

#include <chrono>
#include <utility>

namespace tovanel::ui {

VerseWorker::VerseWorker(Deliver deliver) : m_deliver(std::move(deliver)) {}

VerseWorker::~VerseWorker() {
  {
    const std::lock_guard lock(m_mutex);
    m_reading.request_stop();
  }
  // The worker's destructor asks its stop token and joins; the reading sees the stop at its
  // next line or piece of a line.
  m_worker.reset();
}

void VerseWorker::Post(std::vector<std::u16string> lines, std::uint64_t generation) {
  {
    const std::lock_guard lock(m_mutex);
    m_waiting = Request{std::move(lines), generation};
    m_reading.request_stop();
    if (!m_worker)
      m_worker = std::make_unique<dictionary::Worker>([this](std::stop_token stop) { Run(stop); });
  }
  m_wake.notify_one();
}

void VerseWorker::Run(std::stop_token stop) {
  while (true) {
    Request request;
    std::stop_token reading;
    {
      std::unique_lock lock(m_mutex);
      if (!m_wake.wait(lock, stop, [this] { return m_waiting.has_value(); })) return;
      request = std::move(*m_waiting);
      m_waiting.reset();
      m_reading = std::stop_source();
      reading = m_reading.get_token();
    }
    // The owner leaving stops this reading too.
    const std::stop_callback leaving(stop, [this] {
      const std::lock_guard lock(m_mutex);
      m_reading.request_stop();
    });
    VerseOutcome outcome;
    outcome.generation = request.generation;
    const auto start = std::chrono::steady_clock::now();
    // A failure travels to the window as a message, and the worker reads the next verse.
    try {
      std::optional<rhyme::VerseAnalysis> verse = m_reader.Read(request.lines, reading);
      if (!verse) continue;  // a newer verse waits, or the owner is leaving
      outcome.verse = *std::move(verse);
    } catch (const std::exception& e) {
      outcome.message = e.what();
    } catch (...) {
      outcome.message = "the verse could not be read";
    }
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A delivery that throws is dropped: the next verse is read all the same.
    dictionary::RunGuarded([&] { m_deliver(std::move(outcome)); });
  }
}

}  // namespace tovanel::ui
