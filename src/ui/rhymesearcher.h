// `RhymeSearcher`: reads rhyme queries and searches the rhyme index on a worker thread of its
// own, so that typing never waits for MeCab or for the index, which it builds on first need
// (and again when the dictionary's text is replaced). Only the newest request of each kind
// waits to run, and a search whose generation is no longer current when its turn comes is
// skipped. Every reading is answered, alone or with a search of its text, unless a reading
// posted after it replaced it. Without Qt: outcomes go to a callback, called on the worker
// thread; what the callback throws comes back to it as an outcome's error (once: a callback
// that throws again is not called for that outcome).
#pragma once

#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/worker.h"
#include "search/resultlines.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {
class WordList;
}

namespace tovanel::ui {

// Where a whole index built over the dictionary's text is kept for the next start: the
// dictionary's image, written anew with the index beside the text (RhymeIndex::KeepInImage).
struct IndexImageTarget {
  dictionary::ImageCache images;
  std::string path;  // the dictionary's file
  dictionary::FileIdentity source;
  std::optional<dictionary::DictionaryImage> image;  // the image the text came from, if any
  std::vector<std::uint32_t> ranks;                  // sort ranks for an image made anew
};

struct RhymeRequest {
  std::u16string query;
  // The outcome carries both back, so the window can tell whether it is still wanted.
  std::uint64_t analysis_generation = 0;
  std::uint64_t search_generation = 0;  // 0: only read the query
  rhyme::RhymeOptions options;
  // What a search runs over: the dictionary's text and the commonness file beside it.
  dictionary::SharedText dictionary_text;
  std::string costs_path;
  // The text's file: when the text is empty because it could not be read, the search says so.
  std::string dictionary_path;
  // Where an index built for this text is kept; null: nowhere.
  std::shared_ptr<const IndexImageTarget> image_target;
  // A sounds-like search (options.like) ranks this list instead of the dictionary; null: the
  // dictionary.
  std::shared_ptr<const rhyme::WordList> words;
};

struct RhymeOutcome {
  std::u16string query;
  std::uint64_t analysis_generation = 0;
  std::uint64_t search_generation = 0;  // 0: no search was made
  std::u16string analysis;              // AnalysisLine, empty when the query could not be read
  std::u16string message;               // the error's message, empty when none
  // Why the commonness file beside the dictionary is not used (rhyme::RhymeIndex's
  // CommonnessWarning), with every search over that index; empty when it is or there is none.
  std::u16string commonness_warning;
  std::exception_ptr error;  // the error itself, for an error box
  search::ResultLines rows;  // one RhymeRow per result
  std::size_t total = 0;     // results before any limit
};

class RhymeSearcher {
 public:
  using Deliver = std::function<void(RhymeOutcome)>;

  explicit RhymeSearcher(Deliver deliver);
  // Waits for the request in progress; the waiting ones are dropped.
  ~RhymeSearcher();

  // A request with a search replaces the waiting search, one without replaces the waiting
  // reading. The worker thread starts with the first request.
  void Post(RhymeRequest request);
  // Builds the index and loads MeCab ahead of the first search, when nothing else waits.
  void Prepare(dictionary::SharedText dictionary_text, std::string costs_path,
               std::shared_ptr<const IndexImageTarget> image_target = nullptr);
  // Searches of an older generation are skipped if they have not started yet.
  void SetCurrentSearch(std::uint64_t generation) { m_current_search = generation; }
  // Nothing waits and the worker is not at a request: every outcome has been delivered.
  bool Idle();
  // A request waits for the worker.
  bool Waiting();

 private:
  void StartWorker();  // with m_mutex held
  void Run(std::stop_token stop);
  // Hands the outcome to the callback; should the callback throw, an outcome with that error.
  void Hand(RhymeOutcome outcome);
  RhymeOutcome Handle(const RhymeRequest& request, std::stop_token build_stop);
  const rhyme::RhymeIndex& IndexFor(const RhymeRequest& request, std::stop_token build_stop);
  // A request over another text than the one the worker is at stops that one's index build:
  // a new dictionary need not wait for the old one's index. Called with m_mutex held.
  void StopBuildOfOtherText(const dictionary::SharedText& text);

  Deliver m_deliver;
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::optional<RhymeRequest> m_search;
  std::optional<RhymeRequest> m_reading;
  std::optional<RhymeRequest> m_prepare;
  bool m_busy = false;  // the worker is at a request taken from the three above
  // The text of that request, and what stops its index build.
  dictionary::SharedText m_working_text;
  std::stop_source m_build_stop;
  std::atomic<std::uint64_t> m_current_search{0};
  // The worker's own: the index and the text it was built from.
  std::shared_ptr<const rhyme::RhymeIndex> m_index;
  dictionary::SharedText m_indexed_text;
  std::string m_indexed_costs;
  std::stop_token m_stop;  // the worker's, which the destructor requests: stops a build
  // Writes the image with a fresh index on a thread of its own, so that no query waits for
  // the disk; one at a time. Joined before the index it writes goes.
  std::optional<dictionary::Worker> m_image_writer;
  // Last: stopped and joined before the rest goes. Started with the first request.
  std::optional<dictionary::Worker> m_thread;
};

// The analysis of a query as one line: what was typed, its sound split where a new syllable
// starts (ー, ン and ッ stay with the mora before them), the key letter of each mora and the
// mora count.
//   "とうきょう" ⇒ "とうきょう → トー・キョー → o o o o (4拍)"
//   "チョット" ⇒ "チョット → チョッ・ト → o Q o (3拍)"
//   "OUEん" (a key) ⇒ "OUEん → o u e N (4拍)"
//   "東京タワー" (two tokens) ⇒ "東京｜タワー → トー・キョー・タ・ワー → o o o o a a a (7拍)"
std::u16string AnalysisLine(std::u16string_view query, const rhyme::QueryAnalysis& analysis);

// One result as a row of the result box, its columns separated by tabs: reading, surfaces,
// mora count, matching morae of the query's, score.
//   ⇒ "とうきょう\t東京・トウキョウ\t4拍\t4/4\t96点"
//   a pair ⇒ "まま えん\tママ + 円\t4拍\t4/4\t80点"
std::u16string RhymeRow(const rhyme::RhymeResult& result, int query_morae, bool pair);

}  // namespace tovanel::ui
