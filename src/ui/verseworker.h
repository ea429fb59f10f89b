// `VerseWorker`: reads a verse on a worker of its own (dictionary::Worker) as the user
// writes, so a key press never waits for MeCab. Only the newest verse waits to be read; a
// newer one stops the reading of the one before, and the owner leaving stops it at once.
// Lines read before are not read again (rhyme::VerseReader). Without Qt: outcomes go to a
// callback, called on the worker thread.
#pragma once

#include "rhyme/verse.h"

#include "dictionary/worker.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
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
  // Stops the verse being read and waits for the worker, which ends within one piece of a
  // line (rhyme::kReadPieceLength); a waiting verse is dropped.
  ~VerseWorker();

  // Replaces the verse waiting to be read and stops the one being read. The worker starts
  // with the first verse.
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
  std::stop_source m_reading;  // of the verse being read; guarded by m_mutex
  // The worker's own.
  rhyme::VerseReader m_reader;
  // Last: stopped and joined before the rest goes.
  std::unique_ptr<dictionary::Worker> m_worker;
};

}  // namespace tovanel::ui
