// Sounds-like ranking: the full dictionary's rhyme index ranked against a word, a phrase and a
// line (the first 100 and the first 10), and a word list of 13,076 words (the size of the
// soramimi benchmark's list of names) parsed and ranked. Wall-clock medians.
//
// usage: soundslike_benchmark [google-benchmark flags]
// Reads dic/naist-jdic_sjis.csv and its .cost file beside the executable
// (scripts/build-dictionary writes them); without the dictionary nothing runs. The word list
// is made of the dictionary's readings: every 13th distinct one until there are 13,076.
#include "fullrhymeindex.h"
#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"
#include "rhyme/soundslike.h"

#include "dictionary/commonness.h"
#include "dictionary/encoding.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace {

using tovanel::bench::DictionaryPath;
using tovanel::bench::SearchText;
using tovanel::rhyme::AnalyseQuery;
using tovanel::rhyme::RhymeIndex;
using tovanel::rhyme::RhymeOptions;
using tovanel::rhyme::WordList;

const RhymeIndex& Index() { return tovanel::bench::FullRhymeIndex(); }

constexpr std::size_t kListWords = 13076;

// The list's text: readings (the last field) of the dictionary's lines.
const std::string& ListText() {
  static const std::string text = [] {
    std::string out;
    std::unordered_set<std::u16string_view> seen;
    const std::u16string_view all = *SearchText();
    std::size_t count = 0;
    for (std::size_t start = 0; start < all.size() && seen.size() < kListWords;) {
      std::size_t end = all.find(u'\n', start);
      if (end == std::u16string_view::npos) end = all.size();
      std::u16string_view line = all.substr(start, end - start);
      start = end + 1;
      while (!line.empty() && (line.back() == u'\r' || line.back() == u',')) line.remove_suffix(1);
      const std::u16string_view reading = line.substr(line.rfind(u',') + 1);
      if (!tovanel::rhyme::IsSoundText(reading) || !seen.insert(reading).second) continue;
      if (count++ % 13 != 0) {
        seen.erase(reading);
        continue;
      }
      out += tovanel::dictionary::Utf16ToUtf8(reading) + "\n";
    }
    return out;
  }();
  return text;
}

RhymeOptions Like(std::size_t limit) {
  RhymeOptions options;
  options.like = true;
  options.limit = limit;
  return options;
}

void BM_Dictionary(benchmark::State& state, const char16_t* text, std::size_t limit) {
  const RhymeIndex& index = Index();
  const tovanel::rhyme::QueryAnalysis query = AnalyseQuery(text, "");
  std::size_t total = 0;
  for (auto _ : state) {
    total = index.Search(query, Like(limit)).total;
    benchmark::DoNotOptimize(total);
  }
  state.counters["read_rows"] = static_cast<double>(total);
}

void BM_ListRank(benchmark::State& state, const char16_t* text) {
  const WordList list = WordList::Parse(ListText(), "list");
  const tovanel::rhyme::QueryAnalysis query = AnalyseQuery(text, "");
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.Rank(query, Like(10)).total);
  }
  state.counters["rows"] = static_cast<double>(list.Size());
}

void BM_ListParse(benchmark::State& state) {
  ListText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WordList::Parse(ListText(), "list").Size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!tovanel::bench::FindFullDictionary("soundslike_benchmark")) return 1;
  const struct {
    const char* name;
    const char16_t* text;
  } queries[] = {{"soumen", u"ソーメン"},
                 {"arigatou", u"ありがとう"},
                 {"tokyo_tower", u"東京タワー"},
                 {"line_nemurenai_yoru", u"眠れない夜を越えて"}};
  for (const auto& q : queries) {
    for (const std::size_t limit : {std::size_t{100}, std::size_t{10}}) {
      benchmark::RegisterBenchmark(
          ("soundslike/dictionary/" + std::string(q.name) + "/" + std::to_string(limit)).c_str(),
          BM_Dictionary, q.text, limit)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(("soundslike/list13076/" + std::string(q.name)).c_str(),
                                 BM_ListRank, q.text)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("soundslike/list13076/parse", BM_ListParse)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
