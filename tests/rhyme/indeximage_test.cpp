// The rhyme index kept in a dictionary image: mapped back, it answers every query byte for
// byte as the index built afresh, and only with the commonness file it was made with.
#include "rhyme/rhymeindex.h"

#include "dictionary/dictionaryimage.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/executablefolder.h"
#include "dictionary/fileio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace tovanel::rhyme {
namespace {

namespace fs = std::filesystem;

const fs::path kData = TOVANEL_TEST_DATA;
const std::string kFixture = (kData / "rhymeindex_sjis.csv").string();

class IndexImage : public ::testing::Test {
 protected:
  IndexImage() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-indeximage-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
  }
  ~IndexImage() override { fs::remove_all(m_folder); }

  // Writes the image of `text` (the file `dictionary`'s) with the index's sections, or
  // without them, into the test's folder, and maps it.
  dictionary::DictionaryImage ImageOf(const std::string& dictionary,
                                      const dictionary::SharedText& text, const RhymeIndex* index) {
    const dictionary::FileIdentity source = *dictionary::IdentifyFile(dictionary);
    std::vector<std::uint32_t> line_starts;
    dictionary::ImageContents contents = dictionary::SearchTextContents(*text, line_starts);
    if (index != nullptr) {
      EXPECT_TRUE(index->AddToImage(contents));
    }
    const std::string path = (m_folder / ("image" + std::to_string(m_images++))).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_EQ(contents.WriteTo(fd, source), 0);
    ::close(fd);
    return *dictionary::DictionaryImage::Open(path, source);
  }

  // The image `image` written anew with its section `tag` changed by `change` (or left out,
  // where `change` empties it), and mapped.
  dictionary::DictionaryImage Rewritten(const std::string& dictionary,
                                        const dictionary::DictionaryImage& image,
                                        std::string_view tag,
                                        const std::function<void(std::string&)>& change) {
    dictionary::ImageContents contents;
    image.ForEachSection([&](std::string_view name, std::string_view bytes, std::uint32_t size) {
      if (name != tag) {
        contents.AddSection(name, bytes, size);
        return;
      }
      std::string changed(bytes);
      change(changed);
      if (!changed.empty()) contents.AddOwnedSection(name, std::move(changed), size);
    });
    const std::string path = (m_folder / ("image" + std::to_string(m_images++))).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_EQ(contents.WriteTo(fd, *dictionary::IdentifyFile(dictionary)), 0);
    ::close(fd);
    return *dictionary::DictionaryImage::Open(path, *dictionary::IdentifyFile(dictionary));
  }

  fs::path m_folder;
  int m_images = 0;
};

// A u32 array's element `at` set to `value`.
std::function<void(std::string&)> SetWord(std::size_t at, std::uint32_t value) {
  return [=](std::string& bytes) {
    std::memcpy(bytes.data() + at * sizeof value, &value, sizeof value);
  };
}

QueryAnalysis Key(const char* key) { return AnalyseQuery(dictionary::Utf8ToUtf16(key)); }

// Everything an answer says, one line per result.
std::string Everything(const RhymeAnswer& answer) {
  std::string out = std::to_string(answer.total) + "\n";
  for (const RhymeResult& result : answer.results) {
    out += dictionary::Utf16ToUtf8(result.reading) + "|" + result.key + "|" +
           std::to_string(result.mora_count) + "|" + std::to_string(result.matching) + "|" +
           (result.cost ? std::to_string(*result.cost) : "-") + "|" + std::to_string(result.score) +
           "|";
    for (const std::u16string& surface : result.surfaces)
      out += dictionary::Utf16ToUtf8(surface) + ",";
    out += "\n";
  }
  return out;
}

// Each key with each of these options, on both indexes.
void ExpectSameAnswers(const RhymeIndex& built, const RhymeIndex& mapped,
                       const std::vector<const char*>& keys) {
  std::vector<std::pair<const char*, RhymeOptions>> cases;
  const auto with = [&](const char* name, auto change) {
    RhymeOptions options;
    change(options);
    cases.emplace_back(name, options);
  };
  with("tail", [](RhymeOptions&) {});
  with("tail 2, strict", [](RhymeOptions& o) { o.morae = 2, o.strict = true; });
  with("head", [](RhymeOptions& o) { o.kind = MatchKind::Head; });
  with("head 2", [](RhymeOptions& o) { o.kind = MatchKind::Head, o.morae = 2; });
  with("exact", [](RhymeOptions& o) { o.kind = MatchKind::Exact; });
  with("ignore N and Q", [](RhymeOptions& o) { o.ignore_nq = true; });
  with("proper nouns and forms, 3-5 morae", [](RhymeOptions& o) {
    o.proper = o.forms = true;
    o.min_morae = 3, o.max_morae = 5;
  });
  with("pairs", [](RhymeOptions& o) { o.pairs = true, o.limit = 100; });
  with("pairs, ignore N and Q", [](RhymeOptions& o) { o.pairs = o.ignore_nq = true; });
  EXPECT_EQ(mapped.SoundLineCount(), built.SoundLineCount());
  EXPECT_EQ(mapped.CostedLineCount(), built.CostedLineCount());
  EXPECT_EQ(mapped.CommonnessWarning(), built.CommonnessWarning());
  std::size_t results = 0;
  for (const char* key : keys) {
    for (const auto& [name, options] : cases) {
      SCOPED_TRACE(std::string(key) + ", " + name);
      std::string expected;
      try {
        expected = Everything(built.Search(Key(key), options));
      } catch (const RhymeError& error) {
        EXPECT_THROW(mapped.Search(Key(key), options), RhymeError);
        continue;
      }
      EXPECT_EQ(Everything(mapped.Search(Key(key), options)), expected);
      results += expected.size();
    }
  }
  EXPECT_GT(results, 1000u);  // the cases found something to compare
}

TEST_F(IndexImage, MappedIndexAnswersAsTheBuiltOne) {
  const std::string costs = dictionary::CommonnessFilePath(kFixture);
  const dictionary::SharedText text = dictionary::LoadSearchText(kFixture);
  const std::shared_ptr<const RhymeIndex> built = RhymeIndex::Build(text, costs);
  const dictionary::DictionaryImage image = ImageOf(kFixture, text, built.get());
  const std::shared_ptr<const RhymeIndex> mapped = RhymeIndex::FromImage(image, costs);
  ASSERT_NE(mapped, nullptr);
  ExpectSameAnswers(*built, *mapped, {"aaeN", "ooeN", "oooo", "ai", "ooaiaoo", "oQo", "ooe"});
  // An index of one query or of the written model is no index of the whole text.
  dictionary::ImageContents contents;
  EXPECT_FALSE(RhymeIndex::BuildFor(text, costs, Key("aaeN"), {})->AddToImage(contents));
  EXPECT_FALSE(RhymeIndex::Build(text, costs, SoundModel::kWritten)->AddToImage(contents));
}

TEST_F(IndexImage, FullDictionaryMappedIndexAnswersAsTheBuiltOne) {
  const std::string path = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (!fs::exists(path)) GTEST_SKIP() << "no full dictionary at " << path;
  const std::string costs = dictionary::CommonnessFilePath(path);
  const dictionary::SharedText text = dictionary::LoadSearchText(path);
  const std::shared_ptr<const RhymeIndex> built = RhymeIndex::Build(text, costs);
  const dictionary::DictionaryImage image = ImageOf(path, text, built.get());
  const std::shared_ptr<const RhymeIndex> mapped = RhymeIndex::FromImage(image, costs);
  ASSERT_NE(mapped, nullptr);
  ExpectSameAnswers(*built, *mapped, {"aaeN", "oooo", "aiaoo", "eiei"});
}

// The costs are folded into the lines: an image made with another commonness file, or with
// none, is no index for this one, and an image without the index has none either.
TEST_F(IndexImage, OnlyTheCommonnessFileItWasMadeWithCounts) {
  const std::string dictionary = (m_folder / "words.csv").string();
  const std::string costs = dictionary::CommonnessFilePath(dictionary);
  fs::copy_file(kFixture, dictionary);
  fs::copy_file(dictionary::CommonnessFilePath(kFixture), costs);
  const dictionary::SharedText text = dictionary::LoadSearchText(dictionary);
  const dictionary::DictionaryImage image =
      ImageOf(dictionary, text, RhymeIndex::Build(text, costs).get());
  EXPECT_NE(RhymeIndex::FromImage(image, costs), nullptr);

  std::string changed = dictionary::ReadFileBytes(costs);
  changed[changed.size() - 5] ^= 1;  // one byte of the last record's weight, same size
  dictionary::WriteFile(costs, changed);
  EXPECT_EQ(RhymeIndex::FromImage(image, costs), nullptr);
  EXPECT_EQ(RhymeIndex::FromImage(image, ""), nullptr);
  fs::remove(costs);
  EXPECT_EQ(RhymeIndex::FromImage(image, costs), nullptr);

  // Made without a commonness file: good while there is none.
  const dictionary::DictionaryImage without =
      ImageOf(dictionary, text, RhymeIndex::Build(text, costs).get());
  EXPECT_NE(RhymeIndex::FromImage(without, costs), nullptr);
  EXPECT_NE(RhymeIndex::FromImage(without, ""), nullptr);
  dictionary::WriteFile(costs, changed);
  EXPECT_EQ(RhymeIndex::FromImage(without, costs), nullptr);

  EXPECT_EQ(RhymeIndex::FromImage(ImageOf(dictionary, text, nullptr), costs), nullptr);
}

// Tables out of place, which a query would read past, or missing: no index, so the program
// builds one. (The costs file's check aside, this is what guards the reads of a mapped index.)
TEST_F(IndexImage, DamagedOrMissingTablesAreNoIndex) {
  const std::string costs = dictionary::CommonnessFilePath(kFixture);
  const dictionary::SharedText text = dictionary::LoadSearchText(kFixture);
  const dictionary::DictionaryImage image =
      ImageOf(kFixture, text, RhymeIndex::Build(text, costs).get());
  ASSERT_NE(RhymeIndex::FromImage(Rewritten(kFixture, image, "none", {}), costs), nullptr);
  const auto dropped = [](std::string& bytes) { bytes.clear(); };
  const std::uint32_t too_many = 1u << 30;
  const struct {
    const char* tag;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"rhFpl", dropped},               // the plain runs
      {"rhFpl", SetWord(0, too_many)},  // a run longer than its key's members
      {"rhFml", dropped},               // the copy of the lines
      {"rhFmf", dropped},               // where each key's copies begin
      {"rhFmf", SetWord(1, too_many)},  // beyond the copies
      {"rhFmt", dropped},               // the copies' text
      {"rhFme", SetWord(0, too_many)},  // a member beyond the lines
      {"rhFfi", SetWord(1, too_many)},  // members out of order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(RhymeIndex::FromImage(Rewritten(kFixture, image, c.tag, c.change), costs), nullptr);
  }
}

// A window that loaded its dictionary from an image gets the image's index from Build.
TEST_F(IndexImage, BuildOverAnOfferedImageTextMapsItsIndex) {
  const std::string costs = dictionary::CommonnessFilePath(kFixture);
  const dictionary::SharedText text = dictionary::LoadSearchText(kFixture);
  const std::shared_ptr<const RhymeIndex> built = RhymeIndex::Build(text, costs);
  const dictionary::DictionaryImage image = ImageOf(kFixture, text, built.get());
  RhymeIndex::OfferImage(image);
  const std::shared_ptr<const RhymeIndex> offered = RhymeIndex::Build(image.Text(), costs);
  ASSERT_NE(offered, nullptr);
  ExpectSameAnswers(*built, *offered, {"aaeN", "ooeN", "oooo", "ai", "ooaiaoo"});
  // Over another text (the same words), Build builds.
  EXPECT_NE(RhymeIndex::Build(text, costs), nullptr);
}

}  // namespace
}  // namespace tovanel::rhyme
