// The search phase on the full dictionary: one engine execution of the final pattern and the
// collection of every match with its first group, for six typical searches, with the tuned
// engine, the plain single-thread one and the tuned one as the window runs it (cancellable); then
// sorting every line of the dictionary as result lines (by the dictionary's ranks, as a search
// does, and by collation), computing those ranks, and loading. Times are wall-clock medians, since
// the tuned engine uses a second thread.
//
// usage: search_benchmark [google-benchmark flags]
// Reads dic/naist-jdic_sjis.csv beside the executable (scripts/build-dictionary writes it);
// without it nothing runs.
#include "fulldictionary.h"

#include "dictionary/dictionarystore.h"
#include "dictionary/executablefolder.h"
#include "search/collation.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/regexp.h"
#include "search/resultlines.h"
#include "search/searchrun.h"
#include "search/sortranks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tovanel::search::TRegExp;

struct Case {
  const char* name;
  std::u16string body;  // as the body field holds it
};

std::u16string Quick(std::u16string_view word, int mode) {
  const std::optional<std::u16string> body = tovanel::search::QuickSearchBody(word, mode);
  if (!body) throw std::logic_error("no quick-search body");
  return *body;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"P1_OUEn", u"OUEん"},
      {"P2_ends_n", Quick(u"ん", 1)},
      {"P3_begins_sou", Quick(u"そう", 0)},
      {"P4_contains_kana", Quick(u"かな", 2)},
      {"P5_every_line", u"[^,]*?"},
      {"P6_4chars_n", Quick(u"ん", 12)},
  };
  return cases;
}

using tovanel::bench::DictionaryPath;
using tovanel::bench::SearchText;

std::u16string FinalPattern(const Case& c) {
  return tovanel::search::ComposeFinalPattern(tovanel::search::kDefaultPrefix, c.body,
                                              tovanel::search::kDefaultSuffix);
}

// What a search does before it builds result lines: a new engine for the pattern, one
// execution, and every match read with its first group.
std::size_t SearchPhase(const std::u16string& pattern, const TRegExp::Tuning* tuning,
                        bool cancellable, std::size_t& group_units) {
  TRegExp engine;
  if (tuning) engine.SetTuning(*tuning);
  engine.SetPattern(pattern);
  engine.SetGlobal(true);
  engine.SetMultiline(true);
  // The window may cancel, so its engine runs in pieces; the CLI's runs whole calls.
  const tovanel::search::MatchCollection matches =
      cancellable ? engine.Execute(SearchText(), [] { return false; })
                  : engine.Execute(SearchText());
  const std::size_t count = matches.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const tovanel::search::Match match = matches.Item(i);
    group_units += match.SubMatchesOf().First().size();
    benchmark::DoNotOptimize(match.Value().data());
  }
  return count;
}

void BM_SearchPhase(benchmark::State& state, const Case& c, bool plain, bool cancellable) {
  const std::u16string pattern = FinalPattern(c);
  TRegExp::Tuning tuning;
  tuning.prefilter = false;
  tuning.parallel = false;
  std::size_t count = 0;
  std::size_t group_units = 0;
  for (auto _ : state) {
    group_units = 0;
    count = SearchPhase(pattern, plain ? &tuning : nullptr, cancellable, group_units);
    benchmark::DoNotOptimize(group_units);
  }
  state.counters["matches"] = static_cast<double>(count);
  state.counters["group_units"] = static_cast<double>(group_units);
}

// The result lines of the every-line search, as the search run makes them, with the spans
// of the matches that gave them.
struct EveryLine {
  tovanel::search::MatchSpans spans;
  std::vector<std::size_t> kept;
  tovanel::search::ResultLines lines;
};

const EveryLine& EveryLineResult() {
  static const EveryLine every_line = [] {
    TRegExp engine;
    engine.SetPattern(FinalPattern(Cases()[4]));
    engine.SetGlobal(true);
    engine.SetMultiline(true);
    const tovanel::search::MatchCollection matches = engine.Execute(SearchText());
    EveryLine result;
    for (std::size_t i = 0; i < matches.Count(); ++i) {
      const tovanel::search::Match match = matches.Item(i);
      result.lines.AddWithReading(match.SubMatchesOf().First(), match.Value());
      result.kept.push_back(i);
    }
    result.spans = matches.Spans();
    return result;
  }();
  return every_line;
}

// The sort as the search run does it: by the dictionary's ranks, which the first run of a
// dictionary (or its image) leaves.
void BM_SortEveryLine(benchmark::State& state) {
  const EveryLine& every_line = EveryLineResult();
  tovanel::search::KeepRanks(SearchText(), std::make_shared<const tovanel::search::SortRanks>(
                                               tovanel::search::SortRanks::Compute(*SearchText())));
  bool ranked = true;
  for (auto _ : state) {
    state.PauseTiming();
    tovanel::search::ResultLines copy = every_line.lines;
    state.ResumeTiming();
    ranked = tovanel::search::SortByDictionaryRanks(copy, SearchText(), every_line.spans,
                                                    every_line.kept) &&
             ranked;
    benchmark::DoNotOptimize(&copy);
  }
  if (!ranked) state.SkipWithError("the every-line search was not sorted by rank");
  state.counters["lines"] = static_cast<double>(every_line.lines.Count());
}

// The collation sort, which every search whose captured text is not the reading field takes.
void BM_SortEveryLineByCollation(benchmark::State& state) {
  const tovanel::search::ResultLines& lines = EveryLineResult().lines;
  for (auto _ : state) {
    state.PauseTiming();
    tovanel::search::ResultLines copy = lines;
    state.ResumeTiming();
    tovanel::search::SortLines(copy);
    benchmark::DoNotOptimize(&copy);
  }
  state.counters["lines"] = static_cast<double>(lines.Count());
}

// Computing the ranks of the dictionary, once per dictionary without an image.
void BM_ComputeRanks(benchmark::State& state) {
  for (auto _ : state) {
    const tovanel::search::SortRanks ranks = tovanel::search::SortRanks::Compute(*SearchText());
    benchmark::DoNotOptimize(ranks.Values().data());
  }
}

// A whole search run with the sort on and a view that only takes the lines: where the time
// of the every-line search goes.
class SilentView : public tovanel::search::SearchView {
 public:
  std::u16string PatternBody() const override { return m_body; }
  std::u16string PatternPrefix() const override {
    return std::u16string(tovanel::search::kDefaultPrefix);
  }
  std::u16string PatternSuffix() const override {
    return std::u16string(tovanel::search::kDefaultSuffix);
  }
  int FilterIndex() const override { return -1; }
  std::u16string FilterItemText(int) const override { return {}; }
  bool SortChecked() const override { return true; }
  void SetCaption(std::u16string_view) override {}
  void SetResultLines(tovanel::search::ResultLines lines) override { m_count = lines.Count(); }
  void ProcessPendingEvents() override {}

  std::u16string m_body;
  std::size_t m_count = 0;
};

void BM_RunSorted(benchmark::State& state, const Case& c) {
  SilentView view;
  view.m_body = c.body;
  tovanel::search::SearchTimings spent;
  tovanel::search::SearchTimings total;
  for (auto _ : state) {
    tovanel::search::RunSearch(view, SearchText(), &spent);
    total.matching += spent.matching;
    total.building += spent.building;
    total.sorting += spent.sorting;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(view.m_count);
  state.counters["matching_ms"] = total.matching / runs;
  state.counters["building_ms"] = total.building / runs;
  state.counters["sorting_ms"] = total.sorting / runs;
  state.counters["ranked"] = spent.ranked ? 1 : 0;
}

void BM_StoreLoad(benchmark::State& state) {
  for (auto _ : state) {
    tovanel::dictionary::DictionaryStore store;
    store.Load(DictionaryPath());
    benchmark::DoNotOptimize(store.SearchText()->data());
  }
}

void BM_LoadSearchText(benchmark::State& state) {
  for (auto _ : state) {
    const tovanel::dictionary::SharedText text =
        tovanel::dictionary::LoadSearchText(DictionaryPath());
    benchmark::DoNotOptimize(text->data());
  }
}

void Register() {
  for (const Case& c : Cases()) {
    for (const bool plain : {false, true}) {
      const std::string name = std::string(plain ? "plain/" : "search/") + c.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_SearchPhase, c, plain, false)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    const std::string name = std::string("cancellable/") + c.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_SearchPhase, c, false, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("sort/P5_result_lines", BM_SortEveryLine)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("sort/P5_collation", BM_SortEveryLineByCollation)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("sort/compute_ranks", BM_ComputeRanks)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("run/P5_sorted", BM_RunSorted, Cases()[4])
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("load/DictionaryStore_Load", BM_StoreLoad)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("load/LoadSearchText", BM_LoadSearchText)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  // Without the dictionary there is nothing to measure, which is no failure here.
  if (!tovanel::bench::FindFullDictionary("search_benchmark")) return 0;
  // Medians by default; flags given on the command line come later and win.
  std::vector<char*> args = {argv[0]};
  std::string repetitions = "--benchmark_repetitions=7";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.push_back(repetitions.data());
  args.push_back(aggregates.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  Register();
  SearchText();  // loaded once, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
