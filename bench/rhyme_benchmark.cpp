// The rhyme index on the full dictionary: building it (with the commonness file, two threads),
// the heap it keeps, and its queries: tail, head and exact of everyday words, and two-word
// rhymes, beside the loading of the dictionary as a peer. Times are wall-clock medians, since
// the build uses a second thread.
//
// usage: rhyme_benchmark [google-benchmark flags]
// Reads dic/naist-jdic_sjis.csv and its .cost file beside the executable
// (scripts/build-dictionary writes them); without the dictionary nothing runs.
#include "fullrhymeindex.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/commonness.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/executablefolder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using tovanel::rhyme::MatchKind;
using tovanel::rhyme::QueryAnalysis;
using tovanel::rhyme::RhymeIndex;
using tovanel::rhyme::RhymeOptions;

using tovanel::bench::DictionaryPath;
using tovanel::bench::SearchText;

const RhymeIndex& Index() { return tovanel::bench::FullRhymeIndex(); }

void BM_Build(benchmark::State& state) {
  SearchText();
  std::size_t heap = 0;
  for (auto _ : state) {
    // What the index keeps, the text aside: heap chunks, the heap's own mappings and the
    // large buffers' mappings.
    const auto in_use = [] {
      const struct mallinfo2 info = mallinfo2();
      return info.uordblks + info.hblkhd + tovanel::dictionary::LargeBytesInUse();
    };
    const std::size_t before = in_use();
    std::shared_ptr<const RhymeIndex> index = tovanel::bench::BuildFullRhymeIndex();
    heap = in_use() - before;
    benchmark::DoNotOptimize(index.get());
  }
  state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
  state.counters["costed_lines"] = static_cast<double>(Index().CostedLineCount());
}

// The peer in the same run: reading and decoding the dictionary, which every search pays and
// the index is built from; on a busy machine the ratio says more than either time.
void BM_PeerLoadSearchText(benchmark::State& state) {
  for (auto _ : state) {
    const tovanel::dictionary::SharedText text =
        tovanel::dictionary::LoadSearchText(DictionaryPath());
    benchmark::DoNotOptimize(text->data());
  }
}

struct Query {
  const char* name;
  const char* key;
  MatchKind kind;
  int morae;
  bool pairs;
  // Japanese text read with MeCab in place of the key: its consonants are compared too.
  const char16_t* text;
};

constexpr Query kQueries[] = {
    {"tail/ramen_aaeN", "aaeN", MatchKind::Tail, 0, false, nullptr},
    {"tail2/tokyo_oooo", "oooo", MatchKind::Tail, 2, false, nullptr},
    {"tail1/N", "N", MatchKind::Tail, 1, false, nullptr},
    {"head/ooeN", "ooeN", MatchKind::Head, 0, false, nullptr},
    {"exact/oooo", "oooo", MatchKind::Exact, 0, false, nullptr},
    {"pairs/arigatou_aiaoo", "aiaoo", MatchKind::Tail, 0, true, nullptr},
    {"pairs/oooooaaeN", "oooooaaeN", MatchKind::Tail, 0, true, nullptr},
    {"tail/text_mirai", "", MatchKind::Tail, 0, false, u"未来"},
    {"tail/text_aishiteru", "", MatchKind::Tail, 0, false, u"愛してる"},
    {"pairs/text_yume_no_naka", "", MatchKind::Tail, 0, true, u"夢の中"},
};

void BM_Search(benchmark::State& state, const Query& q) {
  const RhymeIndex& index = Index();
  QueryAnalysis query;
  if (q.text != nullptr) {
    query = tovanel::rhyme::AnalyseQuery(q.text, "");
  } else {
    query.key = q.key;
  }
  RhymeOptions options;
  options.kind = q.kind;
  options.morae = q.morae;
  options.pairs = q.pairs;
  options.limit = 100;
  std::size_t total = 0;
  for (auto _ : state) {
    total = index.Search(query, options).total;
    benchmark::DoNotOptimize(total);
  }
  state.counters["total"] = static_cast<double>(total);
}

}  // namespace

int main(int argc, char** argv) {
  if (!tovanel::bench::FindFullDictionary("rhyme_benchmark")) return 1;
  benchmark::RegisterBenchmark("peer/load_search_text", BM_PeerLoadSearchText)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("rhyme/build", BM_Build)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const Query& q : kQueries) {
    benchmark::RegisterBenchmark((std::string("rhyme/") + q.name).c_str(), BM_Search, q)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
