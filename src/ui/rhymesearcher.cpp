#include "ui/rhymesearcher.h"

#include "rhyme/soundslike.h"

#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "search/regexp.h"  // SearchCancelled

#include <fstream>
#include <utility>

namespace tovanel::ui {

namespace {

std::u16string Number(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Letters(std::string_view key) {
  std::u16string spaced;
  for (const char letter : key) {
    if (!spaced.empty()) spaced += u' ';
    spaced += static_cast<char16_t>(letter);
  }
  return spaced;
}

// An error's message for the window, "" for one that is no std::exception.
std::u16string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return dictionary::Utf8ToUtf16(e.what());
  } catch (...) {
    return {};
  }
}

// Used to load MeCab's dictionary ahead of the first reading.
constexpr char16_t kWarmUpText[] = u"韻";

}  // namespace

std::u16string AnalysisLine(std::u16string_view query, const rhyme::QueryAnalysis& analysis) {
  std::u16string line;
  if (analysis.tokens.size() > 1) {
    for (const rhyme::Token& token : analysis.tokens) {
      if (!line.empty()) line += u'｜';
      line += token.surface;
    }
  } else {
    line = query;
  }
  line += u" → ";
  if (!analysis.morae.empty()) {
    // Split as it is sung: ー, ン and ッ stay with the mora before them.
    bool first = true;
    for (const rhyme::Mora& mora : analysis.morae) {
      const bool joins = mora.text == u"ー" || mora.text == u"ン" || mora.text == u"ッ";
      if (!first && !joins) line += u'・';
      line += mora.text;
      first = false;
    }
    line += u" → ";
  }
  line += Letters(analysis.key);
  line += u" (" + Number(analysis.MoraCount()) + u"拍)";
  return line;
}

std::u16string RhymeRow(const rhyme::RhymeResult& result, int query_morae, bool pair) {
  std::u16string row = result.reading;
  row += u'\t';
  bool first = true;
  for (const std::u16string& surface : result.surfaces) {
    if (!first) row += pair ? u" + " : u"・";
    row += surface;
    first = false;
  }
  row += u'\t' + Number(result.mora_count) + u"拍\t" + Number(result.matching) + u'/' +
         Number(query_morae) + u'\t' + Number(result.score) + u"点";
  return row;
}

RhymeSearcher::RhymeSearcher(Deliver deliver) : m_deliver(std::move(deliver)) {}

RhymeSearcher::~RhymeSearcher() = default;

void RhymeSearcher::Post(RhymeRequest request) {
  {
    const std::lock_guard lock(m_mutex);
    StopBuildOfOtherText(request.dictionary_text);
    (request.search_generation != 0 ? m_search : m_reading) = std::move(request);
    StartWorker();
  }
  m_wake.notify_one();
}

void RhymeSearcher::Prepare(dictionary::SharedText dictionary_text, std::string costs_path,
                            std::shared_ptr<const IndexImageTarget> image_target) {
  RhymeRequest request;
  request.dictionary_text = std::move(dictionary_text);
  request.costs_path = std::move(costs_path);
  request.image_target = std::move(image_target);
  {
    const std::lock_guard lock(m_mutex);
    StopBuildOfOtherText(request.dictionary_text);
    m_prepare = std::move(request);
    StartWorker();
  }
  m_wake.notify_one();
}

void RhymeSearcher::StartWorker() {
  if (m_thread) return;
  // The loop guards its own steps; should it end by an error all the same, the error reaches
  // the window as any other.
  m_thread.emplace([this](std::stop_token stop) { Run(stop); },
                   [this](std::exception_ptr error) {
                     {
                       const std::lock_guard lock(m_mutex);
                       m_busy = false;
                     }
                     RhymeOutcome failed;
                     failed.error = error;
                     failed.message = MessageOf(error);
                     m_deliver(std::move(failed));
                   });
}

void RhymeSearcher::Hand(RhymeOutcome outcome) {
  // A delivery that throws (out of memory, say) is told as the outcome's error instead.
  RhymeOutcome failed;
  failed.query = outcome.query;
  failed.analysis_generation = outcome.analysis_generation;
  failed.search_generation = outcome.search_generation;
  dictionary::RunGuarded([&] { m_deliver(std::move(outcome)); },
                         [&](std::exception_ptr error) {
                           failed.error = error;
                           failed.message = MessageOf(error);
                           m_deliver(std::move(failed));
                         });
}

void RhymeSearcher::StopBuildOfOtherText(const dictionary::SharedText& text) {
  if (!text->empty() && !m_working_text->empty() && text != m_working_text)
    m_build_stop.request_stop();
}

bool RhymeSearcher::Waiting() {
  const std::lock_guard lock(m_mutex);
  return m_search || m_reading || m_prepare;
}

bool RhymeSearcher::Idle() {
  const std::lock_guard lock(m_mutex);
  return !m_busy && !m_search && !m_reading && !m_prepare;
}

void RhymeSearcher::Run(std::stop_token stop) {
  m_stop = stop;
  while (true) {
    RhymeRequest request;
    bool prepare = false;
    bool took_reading = false;
    std::stop_source build_stop;
    {
      std::unique_lock lock(m_mutex);
      m_busy = false;
      m_working_text = {};
      if (!m_wake.wait(lock, stop, [this] { return m_search || m_reading || m_prepare; })) return;
      // A search also reads its query, so a reading of the same text waiting behind it is
      // answered with it.
      std::optional<RhymeRequest>& next = m_search ? m_search : m_reading ? m_reading : m_prepare;
      request = std::move(*next);
      next.reset();
      prepare = &next == &m_prepare;
      m_busy = true;
      m_working_text = request.dictionary_text;
      m_build_stop = build_stop;
      took_reading = request.search_generation != 0 && m_reading &&
                     m_reading->analysis_generation <= request.analysis_generation;
      if (took_reading) m_reading.reset();
    }
    if (prepare) {
      // Nothing is reported: a failure here shows again, with its message, at the search.
      try {
        IndexFor(request, build_stop.get_token());
        rhyme::AnalyseQuery(kWarmUpText);
      } catch (...) {
      }
      continue;
    }
    if (request.search_generation != 0 && request.search_generation < m_current_search) {
      // A stale search still answers the reading it took the place of, unless a newer
      // reading waits by now.
      if (!took_reading) continue;
      const std::lock_guard lock(m_mutex);
      if (m_reading && m_reading->analysis_generation > request.analysis_generation) continue;
      request.search_generation = 0;
    }
    RhymeOutcome outcome = Handle(request, build_stop.get_token());
    // Closing: nobody waits for it.
    if (stop.stop_requested()) return;
    Hand(std::move(outcome));
  }
}

RhymeOutcome RhymeSearcher::Handle(const RhymeRequest& request, std::stop_token build_stop) {
  RhymeOutcome outcome;
  outcome.query = request.query;
  outcome.analysis_generation = request.analysis_generation;
  outcome.search_generation = request.search_generation;
  try {
    const rhyme::QueryAnalysis analysis = rhyme::AnalyseQuery(request.query);
    outcome.analysis = AnalysisLine(request.query, analysis);
    if (request.search_generation == 0) return outcome;
    if (request.options.like && request.words) {
      const rhyme::RhymeAnswer answer = request.words->Rank(analysis, request.options);
      for (const rhyme::RhymeResult& result : answer.results)
        outcome.rows.Add(RhymeRow(result, analysis.MoraCount(), false));
      outcome.total = answer.total;
      return outcome;
    }
    if (request.dictionary_text->empty() && !request.dictionary_path.empty() &&
        !std::ifstream(request.dictionary_path)) {
      // The window opened without its dictionary: the same error as at its start.
      throw dictionary::FileOpenError(request.dictionary_path);
    }
    const rhyme::RhymeIndex& index = IndexFor(request, std::move(build_stop));
    outcome.commonness_warning = dictionary::Utf8ToUtf16(index.CommonnessWarning());
    const rhyme::RhymeAnswer answer = index.Search(analysis, request.options);
    for (const rhyme::RhymeResult& result : answer.results)
      outcome.rows.Add(RhymeRow(result, analysis.MoraCount(), request.options.pairs));
    outcome.total = answer.total;
  } catch (const search::SearchCancelled&) {
    // The build stopped for a newer dictionary, whose search waits: this one is superseded,
    // its reading stands.
    outcome.search_generation = 0;
  } catch (const std::exception& e) {
    outcome.message = dictionary::Utf8ToUtf16(e.what());
    outcome.error = std::current_exception();
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

const rhyme::RhymeIndex& RhymeSearcher::IndexFor(const RhymeRequest& request,
                                                 std::stop_token build_stop) {
  const dictionary::SharedText& text = request.dictionary_text;
  if (!m_index || m_indexed_text != text || m_indexed_costs != request.costs_path) {
    // The old index goes first: two full indexes at once would double the memory. An image
    // still being written with it is let finish.
    m_image_writer.reset();
    m_index.reset();
    m_indexed_text = {};
    // Closing the window stops the build as well.
    std::stop_source stop_both;
    const std::stop_callback closing(m_stop, [stop_both]() mutable { stop_both.request_stop(); });
    const std::stop_callback newer(std::move(build_stop),
                                   [stop_both]() mutable { stop_both.request_stop(); });
    m_index = rhyme::RhymeIndex::Build(text, request.costs_path, stop_both.get_token());
    if (!m_index) throw search::SearchCancelled();
    m_indexed_text = text;
    m_indexed_costs = request.costs_path;
    // A fresh index goes into the dictionary's image, so the next start has it at once.
    if (const std::shared_ptr<const IndexImageTarget> target = request.image_target) {
      m_image_writer.emplace([target, index = m_index] {
        index->KeepInImage(target->images, target->path, target->source,
                           target->image ? &*target->image : nullptr, target->ranks);
      });
    }
  }
  return *m_index;
}

}  // namespace tovanel::ui
