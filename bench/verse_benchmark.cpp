// The verse analysis on long input, as the lyric sheet and `tovanel-cli verse` meet it: many
// lines written alike, many lines ending alike, one very long line, a line of one mora
// repeated, and the grouping alone on lines read beforehand. Needs mecab-naist-jdic for the
// readings; the grouping alone runs without it.
//
// usage: verse_benchmark [google-benchmark flags]
#include "rhyme/verse.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tovanel::rhyme::AnalyseVerse;
using tovanel::rhyme::LineSound;
using tovanel::rhyme::Mora;
using tovanel::rhyme::VerseReader;

bool HaveMeCab() { return std::filesystem::exists("/var/lib/mecab/dic/naist-jdic/sys.dic"); }

void ReadVerse(benchmark::State& state, const std::vector<std::u16string>& lines) {
  if (!HaveMeCab()) {
    state.SkipWithError("mecab-naist-jdic is not installed");
    return;
  }
  for (auto _ : state) {
    VerseReader reader;  // nothing read before
    benchmark::DoNotOptimize(reader.Read(lines));
  }
}

// `yes ラーメン | head -100000`.
void BM_ReadSameLines(benchmark::State& state) {
  ReadVerse(state,
            std::vector<std::u16string>(static_cast<std::size_t>(state.range(0)), u"ラーメン"));
}
BENCHMARK(BM_ReadSameLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A line of one mora: every word's end agrees with every other's.
void BM_ReadOneMoraLine(benchmark::State& state) {
  ReadVerse(state, {std::u16string(static_cast<std::size_t>(state.range(0)), u'ん')});
}
BENCHMARK(BM_ReadOneMoraLine)->Arg(10'000)->Unit(benchmark::kMillisecond);

// About 1 MiB of UTF-8 in one line.
void BM_ReadLongLine(benchmark::State& state) {
  const std::u16string phrase = u"夜明け前の街で君を待っていたラーメン";
  std::u16string line;
  while (line.size() * 3 < static_cast<std::size_t>(state.range(0))) line += phrase;
  ReadVerse(state, {line});
}
BENCHMARK(BM_ReadLongLine)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// Lines read beforehand, all different, ending alike: the grouping alone.
void BM_GroupLinesEndingAlike(benchmark::State& state) {
  std::vector<std::shared_ptr<const LineSound>> lines;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    LineSound line;
    // A text of its own for each line, so that none repeats another.
    line.text = {static_cast<char16_t>(u'一' + i % 20000),
                 static_cast<char16_t>(u'一' + i / 20000)};
    const std::string vowels = "aiueo";
    for (std::int64_t n = i; n > 0; n /= 5) line.key += vowels[static_cast<std::size_t>(n % 5)];
    line.key += "aaeN";
    for (std::size_t m = 0; m < line.key.size(); ++m) {
      line.morae.push_back(Mora{u"ア", line.key[m]});
      line.spans.push_back({0, line.text.size()});
    }
    lines.push_back(std::make_shared<const LineSound>(std::move(line)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(AnalyseVerse(lines));
}
BENCHMARK(BM_GroupLinesEndingAlike)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
