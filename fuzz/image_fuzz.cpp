// Fuzzes the image reader: a sound image of a small dictionary (text, line starts, ranks and
// the rhyme index) with bytes changed, cut short or grown where the input says, sometimes
// with the table's hash made to fit again, then opened as a run opens it. Whatever the bytes,
// nothing faults; and where the image is accepted, the search text, its line starts and ranks
// and one rhyme query's answer are the dictionary's own. A third kind of input also refits
// every section's checksum: such an image passes every check of the bytes, and only its
// structure checks stand between it and a fault (its answers may differ then).
#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"
#include "dictionary/dictionaryimage.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"
#include "search/sortranks.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace dictionary = tovanel::dictionary;
namespace rhyme = tovanel::rhyme;

constexpr char16_t kLines[] =
    u"素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\n"
    u"公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,\r\n"
    u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,\r\n"
    u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,\r\n"
    u"円,名詞,一般,*,*,*,*,円,エン,エン,\r\n"
    u"東映,名詞,固有名詞,組織,*,*,*,東映,トーエー,トウエイ,\r\n";

constexpr std::size_t kHeaderSize = 96;
constexpr std::size_t kEntrySize = 40;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "image_fuzz: %s\n", what);
  std::abort();
}

std::vector<std::u16string> Rows(const rhyme::RhymeAnswer& answer) {
  std::vector<std::u16string> rows;
  for (const rhyme::RhymeResult& result : answer.results) {
    const std::string score = std::to_string(result.score);
    std::u16string row = result.reading + u'\t' + std::u16string(score.begin(), score.end());
    for (const std::u16string& surface : result.surfaces) row += u'\t' + surface;
    rows.push_back(row);
  }
  return rows;
}

// The dictionary, its sound image and what it answers, made once.
struct World {
  std::string folder;
  std::string dictionary_path;
  std::string costs_path;
  std::string image_path;
  std::string image;
  std::u16string text;
  std::vector<std::uint32_t> ranks;
  rhyme::QueryAnalysis query;
  rhyme::RhymeOptions options;
  std::vector<std::u16string> rows;

  World() {
    char pattern[] = "/tmp/tovanel-image-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "no temporary folder");
    folder = pattern;
    dictionary_path = folder + "/words.csv";
    costs_path = dictionary::CommonnessFilePath(dictionary_path);
    image_path = dictionary::ImageCache::BesidePath(dictionary_path);
    const std::string bytes = dictionary::EncodeShiftJis(kLines);
    dictionary::WriteFile(dictionary_path, bytes);
    dictionary::WriteFile(costs_path,
                          dictionary::CommonnessBytes(
                              {{u"公園", u"コウエン", 3000, -400}, {u"円", u"エン", 2000, -300}}));
    const dictionary::SharedText shared = dictionary::LoadSearchText(dictionary_path);
    text = *shared;
    const tovanel::search::SortRanks sort = tovanel::search::SortRanks::Compute(text);
    ranks.assign(sort.Values().begin(), sort.Values().end());
    const std::shared_ptr<const rhyme::RhymeIndex> index =
        rhyme::RhymeIndex::Build(shared, costs_path);
    query = rhyme::AnalyseQuery(u"aeN");
    rows = Rows(index->Search(query, options));
    Check(!rows.empty(), "the query finds nothing");
    const dictionary::ImageCache cache(folder + "/cache/", std::chrono::nanoseconds(0));
    Check(dictionary::WriteImageOf(
              cache, dictionary_path, bytes, shared, ranks,
              [&](dictionary::ImageContents& contents) { index->AddToImage(contents); })
              .has_value(),
          "no image written");
    image = dictionary::ReadFileBytes(image_path);
    // Quiet: every damaged image would say so.
    dictionary::SetImageDamageReport([](const std::string&) {});
  }
};

World& TheWorld() {
  static World world;
  return world;
}

std::uint64_t Number(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

void SetNumber(std::string& bytes, std::size_t at, std::uint64_t value) {
  if (at + sizeof value <= bytes.size()) std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Makes the checksums (`sections`: each section's too) fit the bytes again, where the table
// can be read.
void Refit(std::string& bytes, bool sections) {
  if (bytes.size() < kHeaderSize) return;
  const std::uint64_t count = Number(bytes, 24) & 0xFFFFFFFF;
  if (count > 1024 || kHeaderSize + count * kEntrySize > bytes.size()) return;
  if (sections) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = kHeaderSize + i * kEntrySize;
      const std::uint64_t offset = Number(bytes, entry + 16);
      const std::uint64_t size = Number(bytes, entry + 24);
      if (offset > bytes.size() || size > bytes.size() - offset) continue;
      SetNumber(bytes, entry + 32,
                dictionary::HashBytes(std::string_view(bytes).substr(offset, size)));
    }
  }
  std::string table = bytes.substr(0, kHeaderSize + count * kEntrySize);
  SetNumber(table, 32, 0);
  SetNumber(bytes, 32, dictionary::HashBytes(table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  FuzzedDataProvider input(data, size);
  const int kind = input.ConsumeIntegralInRange(0, 2);
  std::string bytes = world.image;
  const int edits = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < edits && input.remaining_bytes() > 0; ++i) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:  // a byte anywhere
        bytes[input.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] =
            static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
        break;
      case 1: {  // a number in the header or the table
        const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, 2048) & ~std::size_t{3};
        SetNumber(bytes, at, input.ConsumeIntegral<std::uint32_t>() % 4096 * 4);
        break;
      }
      case 2:  // cut short
        bytes.resize(input.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
        if (bytes.empty()) bytes = "x";
        break;
      default:  // grown
        bytes += input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 128));
        break;
    }
  }
  if (kind > 0) Refit(bytes, kind == 2);
  // By rename, as the program writes images: a mapping of the last one may still be around.
  const std::string temporary = world.image_path + ".new";
  dictionary::WriteFile(temporary, bytes);
  Check(::rename(temporary.c_str(), world.image_path.c_str()) == 0, "cannot place the image");

  const bool must_agree = kind < 2;
  const dictionary::ImageCache cache(world.folder + "/cache/", std::chrono::nanoseconds(0));
  dictionary::PendingImage pending;
  std::optional<dictionary::DictionaryImage> image;
  const dictionary::SharedText text =
      dictionary::LoadSearchText(world.dictionary_path, cache, pending, nullptr, &image);
  Check(*text == world.text || !must_agree, "the search text differs");
  if (!image) return 0;
  if (const auto ranks = image->Ranks()) {
    Check(!must_agree || std::vector<std::uint32_t>(ranks->begin(), ranks->end()) == world.ranks,
          "the ranks differ");
  }
  try {
    if (const auto index = rhyme::RhymeIndex::FromImage(*image, world.costs_path)) {
      Check(!must_agree || Rows(index->Search(world.query, world.options)) == world.rows,
            "the rhyme answer differs");
      if (!must_agree) index->Search(world.query, world.options);
    }
  } catch (const std::exception&) {
    // An error is no fault where the image was refitted whole; else it is a difference.
    Check(!must_agree, "the rhyme query failed");
  }
  return 0;
}
