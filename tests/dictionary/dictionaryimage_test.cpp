// The prepared dictionary image: the mapped text equals the converted file byte for byte,
// and every way an image can stop fitting its dictionary ends in the file's own text.
#include "dictionary/dictionaryimage.h"

#include "dictionary/datafolder.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/executablefolder.h"
#include "dictionary/fileio.h"
#include "dictionary/filerecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovanel::dictionary {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Lines in CR LF, LF only, CR only, with a zero byte and with a byte that is no character:
// the load joins and converts them, and the image must hold exactly that.
const std::string kDictionary =
    "\x82\xB1\x82\xA4\x82\xDF\x82\xF1,\x96\xBC\x8E\x8C,\x83\x5C\x83\x45\x83\x81\x83\x93\r\n"
    "plain,x,y\nCR only\rbad \x82 byte\r\nlast\0after the zero"s;
const std::string kOther = "\x83\x41,other,\x83\x41\r\n"s;

class ImageTest : public ::testing::Test {
 protected:
  ImageTest() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-image-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    m_dictionary = (m_folder / "words.csv").string();
    WriteFile(m_dictionary, kDictionary);
  }
  ~ImageTest() override { fs::remove_all(m_folder); }

  std::string Image() const { return ImageCache::BesidePath(m_dictionary); }
  // Files are recorded as soon as the clock has moved on from their ctime, so that the
  // cases below go through the records too.
  ImageCache Cache() const {
    return ImageCache((m_folder / "cache").string() + "/", std::chrono::nanoseconds(0));
  }

  // One load through the images; `from_image` tells whether it mapped one.
  SharedText Load(bool& from_image, bool write = true) const {
    PendingImage pending;
    SharedText text = LoadSearchText(m_dictionary, Cache(), pending);
    from_image = pending.Empty();
    if (write) pending.Write();
    return text;
  }

  // Loads until the image is there and checks that the mapped text is the file's.
  void ExpectImageOfCurrentFile() const {
    const std::u16string expected(*LoadSearchText(m_dictionary));
    bool from_image = true;
    EXPECT_EQ(*Load(from_image), expected);
    EXPECT_FALSE(from_image) << "a stale image was trusted";
    EXPECT_EQ(*Load(from_image), expected);
    EXPECT_TRUE(from_image) << "the image was not written again";
  }

  // One byte of the dictionary flipped, its size and mtime as they were.
  void ChangeOneByteKeepingSizeAndMtime() const {
    struct stat before {};
    ASSERT_EQ(::stat(m_dictionary.c_str(), &before), 0);
    std::string bytes = ReadFileBytes(m_dictionary);
    bytes[3] ^= 1;
    WriteFile(m_dictionary, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_dictionary.c_str(), times, 0), 0);
  }

  fs::path m_folder;
  std::string m_dictionary;
};

TEST_F(ImageTest, RoundTripGivesTheLoadedTextAndItsLineStarts) {
  bool from_image = true;
  const SharedText first = Load(from_image);
  EXPECT_FALSE(from_image);
  ASSERT_TRUE(fs::exists(Image()));
  const SharedText mapped = Load(from_image);
  ASSERT_TRUE(from_image);
  const std::u16string expected(*LoadSearchText(m_dictionary));
  EXPECT_EQ(*first, expected);
  EXPECT_EQ(*mapped, expected);

  const auto image = DictionaryImage::Open(Image(), *IdentifyFile(m_dictionary));
  ASSERT_TRUE(image);
  const auto starts = image->SectionOf<std::uint32_t>("LINES");
  ASSERT_TRUE(starts);
  std::vector<std::uint32_t> expected_starts;
  for (std::size_t i = 0; i < expected.size(); i = expected.find(u'\n', i) + 1) {
    expected_starts.push_back(static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(std::vector<std::uint32_t>(starts->begin(), starts->end()), expected_starts);
  // A section asked for with another element size is not there.
  EXPECT_FALSE(image->SectionOf<std::uint64_t>("LINES"));
  EXPECT_FALSE(image->Section("NOSUCH"));
}

// The hash is XXH3 (64 bits, seed 0): images and records written by another build of the
// program stay readable only while it is the same function.
TEST(HashBytes, IsXxh3) {
  EXPECT_EQ(HashBytes(""), 0x2D06800538D394C2ull);
  EXPECT_NE(HashBytes("a"), HashBytes("b"));
}

// Sections whose checksums are right but whose structure a reader cannot use: the search
// sections are refused, and the text alone must end as every line does.
TEST_F(ImageTest, SearchSectionsOfTheWrongShapeAreRefused) {
  const FileIdentity source = *IdentifyFile(m_dictionary);
  constexpr std::uint32_t kNone = kNoRank;
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ranks;  // empty: no section
    bool opens;
    bool usable;
  };
  const std::u16string text = u"a,b\r\nc,d\r\ne,f\r\n";
  const Case cases[] = {
      {"sound", text, {0, 5, 10}, {2, 0, 1}, true, true},
      {"sound without ranks", text, {0, 5, 10}, {}, true, true},
      {"a line without a rank", text, {0, 5, 10}, {kNone, 0, 1}, true, true},
      {"an empty text", u"", {}, {}, true, true},
      {"starts not ascending", text, {0, 10, 5}, {0, 1, 2}, true, false},
      {"a start twice", text, {0, 5, 5}, {0, 1, 2}, true, false},
      {"a start inside a line", text, {0, 4, 10}, {0, 1, 2}, true, false},
      {"a start past the text", text, {0, 5, 15}, {0, 1, 2}, true, false},
      {"no start at 0", text, {1, 5, 10}, {0, 1, 2}, true, false},
      {"no starts", text, {}, {}, true, false},
      {"a rank twice", text, {0, 5, 10}, {0, 0, 1}, true, false},
      {"a rank past the lines", text, {0, 5, 10}, {0, 3, 1}, true, false},
      {"fewer ranks than lines", text, {0, 5, 10}, {0, 1}, true, false},
      {"a text without its last line break", u"a,b\r\nc", {0, 5}, {}, false, false},
      {"a text ending in LF alone", u"a,b\r\nc\n", {0, 5}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageContents contents;
    contents.AddSection("TEXT", std::span<const char16_t>(c.text.data(), c.text.size()));
    contents.AddSection("LINES", std::span<const std::uint32_t>(c.starts));
    if (!c.ranks.empty())
      contents.AddSection(kRanksSection, std::span<const std::uint32_t>(c.ranks));
    ASSERT_TRUE(Cache().Write(m_dictionary, source, contents));
    const auto image = DictionaryImage::Open(Image(), source);
    ASSERT_EQ(image.has_value(), c.opens);
    if (!image) continue;
    EXPECT_EQ(image->CheckSearchSections(), c.usable);
    EXPECT_EQ(image->Damaged(), !c.usable);
    EXPECT_EQ(image->LineStarts().has_value() && (c.ranks.empty() || image->Ranks().has_value()),
              c.usable);
  }
}

// An image found sound whole is recorded so, and trusted unhashed while its stat stays; a
// byte changed in place (which moves the ctime) is found all the same.
TEST_F(ImageTest, AVouchedImageChangedInPlaceIsHashedAgain) {
  bool from_image = false;
  Load(from_image);
  const FileIdentity source = *IdentifyFile(m_dictionary);
  const FileRecords records((m_folder / "cache").string() + "/", std::chrono::nanoseconds(0));
  const std::string sound = ReadFileBytes(Image());
  // The clock moves on from the image's ctime, so that its record counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DictionaryImage::Open(Image(), source, Filling::kWhole, &records)->Vouch();
  ASSERT_TRUE(records.Recorded(Image()));
  for (const bool damage : {false, true}) {
    SCOPED_TRACE(damage ? "damaged in place" : "as vouched for");
    if (damage) {
      std::string bytes = sound;
      const std::size_t plain = bytes.find("p\0l\0a\0i\0n\0"s);  // in the text
      ASSERT_NE(plain, std::string::npos);
      bytes[plain] ^= 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      WriteFile(Image(), bytes);
    }
    const auto image = DictionaryImage::Open(Image(), source, Filling::kWhole, &records);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CheckSearchSections(), !damage);
  }
}

// A table changed and its hashes made to fit again (every checksum passes): the reader's own
// checks of the table refuse each flaw before any section is read.
TEST_F(ImageTest, ARefittedTableIsCheckedAll) {
  bool from_image = false;
  Load(from_image);
  const FileIdentity source = *IdentifyFile(m_dictionary);
  const std::string sound = ReadFileBytes(Image());
  // The header is 96 bytes (the section count at 24, the table's hash at 32); each entry of the
  // table 40: tag, element size (8), offset (16), size (24), checksum (32). TEXT is first.
  constexpr std::size_t kText = 96;
  const auto number = [](const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  };
  const auto set = [](std::string& bytes, std::size_t at, std::uint64_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  };
  const auto refit = [&](std::string bytes) {
    const std::size_t count = number(bytes, 24) & 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = 96 + 40 * i;
      const std::uint64_t offset = number(bytes, entry + 16);
      const std::uint64_t size = number(bytes, entry + 24);
      if (offset <= bytes.size() && size <= bytes.size() - offset)
        set(bytes, entry + 32, HashBytes(std::string_view(bytes).substr(offset, size)));
    }
    std::string table = bytes.substr(0, 96 + 40 * count);
    set(table, 32, 0);
    set(bytes, 32, HashBytes(table));
    return bytes;
  };
  ASSERT_EQ(std::string(sound.data() + kText, 4), "TEXT");
  const std::uint64_t text_offset = number(sound, kText + 16);
  const std::uint64_t text_size = number(sound, kText + 24);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"the text off its alignment, ending where it did",
       [&](std::string& b) {
         set(b, kText + 16, text_offset + 2);
         set(b, kText + 24, text_size - 2);
       }},
      {"the text past the file's end",
       [&](std::string& b) { set(b, kText + 24, b.size() - text_offset + 2); }},
      {"the text without its last line break",
       [&](std::string& b) { set(b, kText + 24, text_size - 2); }},
      {"an element size of 0", [&](std::string& b) { set(b, kText + 8, 0); }},
      {"a text of another element size", [&](std::string& b) { set(b, kText + 8, 4); }},
      {"the text over the table", [&](std::string& b) { set(b, kText + 16, 64); }},
      {"the image longer than it says", [&](std::string& b) { b += std::string(64, '\0'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    c.change(bytes);
    WriteFile(Image(), refit(bytes));
    EXPECT_FALSE(DictionaryImage::Open(Image(), source));
  }
  WriteFile(Image(), refit(sound));
  const auto image = DictionaryImage::Open(Image(), source);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->CheckSearchSections());
}

// A file whose bytes change while it is hashed is no identity (/proc files say size 0 and
// have bytes).
TEST(IdentifyFile, RefusesAFileWhoseSizeChangesWhileRead) {
  EXPECT_FALSE(IdentifyFile("/proc/self/status"));
  EXPECT_FALSE(IdentifyFile("/proc/self"));
}

// Another program cuts the mapped image short under the run: the run ends with a message of
// its own and status 1, not a bus error.
TEST_F(ImageTest, AnImageCutShortUnderTheRunEndsIt) {
  bool from_image = false;
  Load(from_image);
  const auto image = DictionaryImage::Open(Image(), *IdentifyFile(m_dictionary), Filling::kAsRead);
  ASSERT_TRUE(image);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::truncate(Image().c_str(), 0) != 0) std::_Exit(2);
        image->CheckSearchSections();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "辞書のイメージが実行中に書き換えられました");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A fault elsewhere is still the signal it was (a sanitizer reports such a fault itself, and
  // exits).
  EXPECT_EXIT(::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

TEST_F(ImageTest, MoreSectionsTravelWithTheImage) {
  const std::vector<std::uint32_t> ranks = {7, 3, 5};
  std::vector<std::uint32_t> starts;
  ImageContents contents = SearchTextContents(u"a\r\n", starts);
  contents.AddSection("RANKS", std::span<const std::uint32_t>(ranks));
  const FileIdentity source = *IdentifyFile(m_dictionary);
  ASSERT_TRUE(Cache().Write(m_dictionary, source, contents));
  const auto image = DictionaryImage::Open(Image(), source);
  ASSERT_TRUE(image);
  const auto read = image->SectionOf<std::uint32_t>("RANKS");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::vector<std::uint32_t>(read->begin(), read->end()), ranks);
  EXPECT_EQ(*image->Text(), u"a\r\n");
}

TEST_F(ImageTest, SectionsAcrossTheFilesWritePiecesComeBackWhole) {
  // The file goes out in 2 MiB pieces: sections that end inside one, span one, or straddle
  // a boundary.
  const auto counting = [](std::size_t count, std::uint32_t seed) {
    std::vector<std::uint32_t> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = seed + static_cast<std::uint32_t>(i * 7);
    return values;
  };
  const std::vector<std::vector<std::uint32_t>> sections = {
      counting(3, 1), counting((std::size_t{2} << 20) / 4 + 5, 2), counting(1, 3),
      counting((std::size_t{3} << 19) / 4 - 1, 4)};
  std::vector<std::uint32_t> starts;
  ImageContents contents = SearchTextContents(u"a\r\n", starts);
  const char* const tags[] = {"SMALL", "LARGE", "ONE", "LAST"};
  for (std::size_t i = 0; i < sections.size(); ++i)
    contents.AddSection(tags[i], std::span<const std::uint32_t>(sections[i]));
  const FileIdentity source = *IdentifyFile(m_dictionary);
  ASSERT_TRUE(Cache().Write(m_dictionary, source, contents));
  const auto image = DictionaryImage::Open(Image(), source);
  ASSERT_TRUE(image);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto read = image->SectionOf<std::uint32_t>(tags[i]);
    ASSERT_TRUE(read) << tags[i];
    EXPECT_TRUE(std::equal(read->begin(), read->end(), sections[i].begin(), sections[i].end()))
        << tags[i];
  }
  EXPECT_EQ(*image->Text(), u"a\r\n");
}

// A dictionary's stat stands for its bytes only where it was taken well before the image was
// written (a change in the same tick of the file clock keeps the ctime), and only where every
// part of it is the same; else its hash decides.
TEST(ImageStat, StandsForTheBytesOnlyWhenAllOfItIsTheSame) {
  FileIdentity recorded;
  recorded.size = 100;
  recorded.mtime_ns = 1'000'000'000;
  recorded.ctime_ns = 2'000'000'000;
  recorded.inode = 7;
  recorded.device = 9;
  const std::int64_t written = recorded.ctime_ns + 1'000'000'000;
  EXPECT_TRUE(UnchangedSince(recorded, recorded, written));
  const std::vector<std::pair<const char*, std::function<void(FileIdentity&)>>> changes = {
      {"size", [](FileIdentity& f) { f.size += 1; }},
      {"mtime", [](FileIdentity& f) { f.mtime_ns += 1; }},
      {"ctime", [](FileIdentity& f) { f.ctime_ns += 1; }},
      {"inode", [](FileIdentity& f) { f.inode += 1; }},
      {"device", [](FileIdentity& f) { f.device += 1; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    FileIdentity now = recorded;
    change(now);
    EXPECT_FALSE(UnchangedSince(recorded, now, written));
  }
  EXPECT_FALSE(UnchangedSince(recorded, recorded, recorded.ctime_ns + 1'000'000));
  FileIdentity unknown = recorded;
  unknown.ctime_ns = 0;
  EXPECT_FALSE(UnchangedSince(unknown, unknown, written));
  // A recorded ctime from a damaged image can be any number, however far from the clock.
  FileIdentity wild = recorded;
  wild.ctime_ns = std::numeric_limits<std::int64_t>::min();
  EXPECT_FALSE(UnchangedSince(wild, wild, written));
}

// FindCurrent maps an image by the dictionary's stat where it may, else by its hash; either
// way it names the dictionary's identity.
TEST_F(ImageTest, FindCurrentByStatOrByHash) {
  bool from_image = true;
  Load(from_image);
  const FileIdentity hashed = *IdentifyFile(m_dictionary);
  std::optional<FileIdentity> source;
  ASSERT_TRUE(Cache().FindCurrent(m_dictionary, source));
  EXPECT_EQ(source->hash, hashed.hash);
  // Written well after: by the stat, with the recorded identity.
  struct timespec later {};
  ::clock_gettime(CLOCK_REALTIME, &later);
  later.tv_sec += 1;
  const struct timespec times[2] = {later, later};
  ASSERT_EQ(::utimensat(AT_FDCWD, Image().c_str(), times, 0), 0);
  const auto image = DictionaryImage::OpenUnchanged(Image(), *StatFile(m_dictionary));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Source().hash, hashed.hash);
  source.reset();
  ASSERT_TRUE(Cache().FindCurrent(m_dictionary, source));
  EXPECT_EQ(source->hash, hashed.hash);
  // Another file there now (a new inode): by the hash, which no longer fits.
  const std::string other = m_dictionary + ".new";
  WriteFile(other, kOther);
  fs::rename(other, m_dictionary);
  EXPECT_FALSE(Cache().FindCurrent(m_dictionary, source));
  EXPECT_EQ(source->hash, IdentifyFile(m_dictionary)->hash);
}

// Each case spoils the image or changes the dictionary after the image was written.
TEST_F(ImageTest, AnImageThatNoLongerFitsIsRebuilt) {
  const auto patch = [this](std::size_t offset, std::string_view bytes) {
    std::string image = ReadFileBytes(Image());
    image.replace(offset, bytes.size(), bytes);
    WriteFile(Image(), image);
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"one byte of the dictionary changed, size and mtime restored",
       [&] { ASSERT_NO_FATAL_FAILURE(ChangeOneByteKeepingSizeAndMtime()); }},
      {"dictionary grew", [&] { WriteFile(m_dictionary, kDictionary + "more\r\n"); }},
      {"image truncated in its text",
       [&] { fs::resize_file(Image(), fs::file_size(Image()) - 70); }},
      {"image truncated in its header", [&] { fs::resize_file(Image(), 20); }},
      {"empty image", [&] { fs::resize_file(Image(), 0); }},
      {"image longer than it says", [&] { WriteFile(Image(), ReadFileBytes(Image()) + "x"); }},
      {"another format version", [&] { patch(12, "\x63\x00\x00\x00"s); }},
      {"another byte order", [&] { patch(8, "\x01\x02\x03\x04"s); }},
      {"another dictionary size", [&] { patch(40, "\x01"s); }},
      {"section table damaged", [&] { patch(96 + 20, "\x7f"s); }},
      {"no image but a folder of its name",
       [&] {
         fs::remove(Image());
         fs::create_directory(Image());
       }},
      {"the image of another dictionary",
       [&] {
         const std::string other = (m_folder / "other.csv").string();
         WriteFile(other, kOther);
         PendingImage pending;
         LoadSearchText(other, Cache(), pending);
         ASSERT_TRUE(pending.Write());
         fs::rename(ImageCache::BesidePath(other), Image());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(m_dictionary, kDictionary);
    fs::remove_all(Image());
    bool from_image = false;
    Load(from_image);
    Load(from_image);
    ASSERT_TRUE(from_image);
    c.spoil();
    if (fs::is_directory(Image())) {
      // The place is taken: the image goes to the cache folder instead.
      const std::u16string expected(*LoadSearchText(m_dictionary));
      EXPECT_EQ(*Load(from_image), expected);
      EXPECT_FALSE(from_image);
      EXPECT_TRUE(fs::exists(Cache().CachePath(m_dictionary)));
      EXPECT_EQ(*Load(from_image), expected);
      EXPECT_TRUE(from_image);
      fs::remove_all(m_folder / "cache");
      continue;
    }
    ExpectImageOfCurrentFile();
  }
}

// A dictionary in a folder nobody can write to (not even root: /proc/self/fd) and a cache
// folder that cannot be made: no image, the same text.
TEST_F(ImageTest, NowhereToWriteMeansNoImage) {
  const int fd = ::open(m_dictionary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const ImageCache nowhere("/proc/self/no-such-folder/tovanel/");
  for (int run = 0; run < 2; ++run) {
    PendingImage pending;
    EXPECT_EQ(*LoadSearchText(path, nowhere, pending), *LoadSearchText(m_dictionary));
    EXPECT_FALSE(pending.Empty());
    EXPECT_FALSE(pending.Write());
  }
  ::close(fd);
  EXPECT_FALSE(fs::exists(Image()));
}

TEST_F(ImageTest, MissingDictionaryGivesTheLoadsOwnError) {
  const std::string missing = (m_folder / "missing.csv").string();
  std::string expected;
  try {
    LoadSearchText(missing);
  } catch (const std::exception& error) {
    expected = error.what();
  }
  ASSERT_FALSE(expected.empty());
  PendingImage pending;
  try {
    LoadSearchText(missing, Cache(), pending);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_EQ(error.what(), expected);
  }
  // The window's load too, with its lines empty.
  DictionaryStore store;
  store.UseImages(Cache());
  EXPECT_THROW(store.Load(missing), FileOpenError);
  EXPECT_TRUE(store.SearchText()->empty());
}

TEST_F(ImageTest, WindowLoadMapsTheImageWithTheSameText) {
  DictionaryStore plain;
  plain.Load(m_dictionary);
  DictionaryStore mapped;
  mapped.UseImages(Cache());
  mapped.Load(m_dictionary);  // writes the image
  EXPECT_FALSE(mapped.Image());
  ASSERT_TRUE(fs::exists(Image()));
  mapped.Load(m_dictionary);
  EXPECT_EQ(*mapped.SearchText(), *plain.SearchText());
  EXPECT_EQ(mapped.Lines().Lines(), plain.Lines().Lines());
  // The other sections come with it.
  ASSERT_TRUE(mapped.Image());
  EXPECT_EQ(mapped.Image()->SectionOf<std::uint32_t>("LINES")->size(), plain.Lines().Count());
}

// Until the coarse clock has left the tick of the file's ctime (a wait for a condition).
void WaitUntilSettled(const std::string& path) {
  const std::optional<FileIdentity> stat = StatFile(path);
  ASSERT_TRUE(stat);
  for (;;) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec > stat->ctime_ns) return;
    std::this_thread::yield();
  }
}

TEST_F(ImageTest, ARecordStandsForTheFileUntilItChanges) {
  const std::string folder = (m_folder / "records").string() + "/";
  const FileRecords records(folder, std::chrono::nanoseconds(0));
  WaitUntilSettled(m_dictionary);
  const std::optional<FileIdentity> hashed = IdentifyFile(m_dictionary);
  ASSERT_TRUE(hashed);
  EXPECT_FALSE(records.Recorded(m_dictionary));
  EXPECT_EQ(records.Identify(m_dictionary), hashed);
  EXPECT_EQ(records.Recorded(m_dictionary), hashed);
  // The record is taken at its word while the file is the one recorded...
  FileIdentity wrong = *hashed;
  wrong.hash = 42;
  records.Record(m_dictionary, *StatFile(m_dictionary), wrong);
  ASSERT_TRUE(records.Recorded(m_dictionary));
  EXPECT_EQ(records.Recorded(m_dictionary)->hash, 42u);
  // ...and no longer once one byte changed, though size and mtime are restored.
  ASSERT_NO_FATAL_FAILURE(ChangeOneByteKeepingSizeAndMtime());
  EXPECT_FALSE(records.Recorded(m_dictionary));
  const std::optional<FileIdentity> changed = records.Identify(m_dictionary);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->hash, hashed->hash);
  EXPECT_EQ(changed, IdentifyFile(m_dictionary));

  // A garbled record is none.
  WaitUntilSettled(m_dictionary);
  records.Identify(m_dictionary);
  ASSERT_TRUE(records.Recorded(m_dictionary));
  const std::string record = records.RecordPath(m_dictionary);
  WriteFile(record, ReadFileBytes(record).substr(0, 40));
  EXPECT_FALSE(records.Recorded(m_dictionary));
  // Nor is a file recorded whose ctime is too recent.
  fs::remove(record);
  FileRecords(folder, std::chrono::hours(1)).Identify(m_dictionary);
  EXPECT_FALSE(fs::exists(record));
}

// A recorded file with its image: the window's load reads nothing of the file until the
// lines are asked for, and they are the file's.
TEST_F(ImageTest, WindowLoadOfARecordedFileReadsTheLinesWhenAsked) {
  DictionaryStore plain;
  plain.Load(m_dictionary);
  DictionaryStore store;
  store.UseImages(Cache());
  WaitUntilSettled(m_dictionary);
  store.Load(m_dictionary);  // writes the image
  store.Load(m_dictionary);  // finds it by the hash, and records that
  ASSERT_TRUE(FileRecords(Cache().Folder(), Cache().Settle()).Recorded(m_dictionary));
  store.Load(m_dictionary);
  ASSERT_TRUE(store.Image());
  EXPECT_EQ(*store.SearchText(), *plain.SearchText());
  EXPECT_EQ(store.Lines().Lines(), plain.Lines().Lines());
  // Replacing the lines (as the merge does) needs no read.
  store.Load(m_dictionary);
  fs::rename(m_dictionary, m_dictionary + ".gone");
  EXPECT_EQ(store.LinesToReplace().Count(), 0u);
}

TEST(FullDictionaryImage, RoundTripEqualsTheConvertedFile) {
  const std::string path = DictionaryFilePath(ExecutableFolder());
  if (!fs::exists(path)) GTEST_SKIP() << "no full dictionary at " << path;
  std::string pattern = (fs::temp_directory_path() / "tovanel-image-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::string copy = (folder / "naist-jdic_sjis.csv").string();
  fs::copy_file(path, copy);
  const std::u16string expected(*LoadSearchText(copy));
  PendingImage pending;
  EXPECT_EQ(*LoadSearchText(copy, ImageCache(""), pending), expected);
  ASSERT_TRUE(pending.Write());
  const SharedText mapped = LoadSearchText(copy, ImageCache(""), pending);
  EXPECT_TRUE(pending.Empty());
  EXPECT_TRUE(*mapped == expected);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tovanel::dictionary
