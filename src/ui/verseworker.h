// `VerseWorker`: reads a verse on a worker thread of its own as the user writes, so a key
// press never waits for MeCab. Only the newest verse waits to be read; lines read before are
// not read again (rhyme::VerseReader). Without Qt: outcomes go to a callback, called on the
// worker thread.
#pragma once

#include "rhyme/verse.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovanel::ui {

struct VerseOutcome {
  std::uint64_t generation = 0;
  rhyme::VerseAnalysis verse;
  std::string message;  // why the verse could not be read; empty when it was
  double milliseconds = 0;
};

class VerseWorker {
 public:
  using Deliver = std::function<void(VerseOutcome)>;

  explicit VerseWorker(Deliver deliver);
  // Waits for the verse being read; a waiting one is dropped.
  ~VerseWorker();

  // Replaces the verse waiting to be read. The thread starts with the first verse.
  void Post(std::vector<std::u16string> lines, std::uint64_t generation);

 private:
  struct Request {
    std::vector<std::u16string> lines;
    std::uint64_t generation = 0;
  };
  void Run(std::stop_token stop);

  Deliver m_deliver;
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::optional<Request> m_waiting;
  // The worker's own.
  rhyme::VerseReader m_reader;
  // Last: stopped and joined before the rest goes.
  std::jthread m_thread;
};

}  // namespace tovanel::ui
