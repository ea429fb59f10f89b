/*
 * Checks how text is split into lines and joined again, and how lists and stores use this when
 * they load and save files. The line rules run as named cases through SplitLines and JoinLines;
 * the file tests work in a TempFolder of their own and go through StringList, DictionaryStore and
 * LoadSearchText. Failures are checked for the error type and for the state left behind: a failed
 * load keeps a StringList as it was but empties a DictionaryStore. The last test covers the paths
 * derived from the program's own folder.
 */
#include "dictionary/stringlist.h"

#include "dictionary/dictionarystore.h"
#include "dictionary/errors.h"
#include "dictionary/executablefolder.h"
#include "dictionary/fileio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace tovanel::dictionary {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  // Runs however the test's scope ends, also after a fatal check or an exception. Tests declare
  // the folder first, so it is destroyed after the objects that used its files.
  ~TempFolder() { fs::remove_all(m_path); }
  std::string File(const std::string& name, std::string_view bytes) const {
    const fs::path path = m_path / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
  }
  // Only builds the path and creates nothing, which is how tests name files that must be missing
  // or are still to be saved.
  std::string Path(const std::string& name) const { return (m_path / name).string(); }

 private:
  fs::path m_path;
};

using namespace std::string_literals;

// `lines` is what splitting `text` must give, and `joined` what joining those lines must give.
// `joined` differs from `text` wherever a break was not CR LF or the last one was absent: "a\rb"
// becomes {"a", "b"} and then "a\r\nb\r\n".
struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
  std::string joined;
  // Test lists and failure messages show the case by its name, not as a byte dump.
  friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class SplitAndJoin : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAndJoin, FollowsTheLineRules) {
  const SplitCase& c = GetParam();
  const std::vector<std::string> lines = SplitLines(c.text);
  EXPECT_EQ(lines, c.lines);
  // Joins the lines just split rather than c.lines, so a splitting error can show up in both
  // checks.
  EXPECT_EQ(JoinLines(lines), c.joined);
}

// "表" is 0x95 0x5C and "ソ" is 0x83 0x5C: their second byte is "\".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAndJoin,
    testing::Values(
        SplitCase{"CrLf", "a,\r\nb,\r\n", {"a,", "b,"}, "a,\r\nb,\r\n"},
        SplitCase{"LfOnly", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
        SplitCase{"LoneCr", "a\rb", {"a", "b"}, "a\r\nb\r\n"},
        SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
        SplitCase{"EmptyLinesKept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}, "a\r\n\r\n\r\nb\r\n"},
        SplitCase{"ZeroByteEndsText", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}, "a\r\nb\r\n"},
        SplitCase{"ZeroByteFirst", "\0a\r\n"s, {}, ""}, SplitCase{"Empty", "", {}, ""},
        SplitCase{"OnlyBreaks", "\r\n\n\r", {"", "", ""}, "\r\n\r\n\r\n"},
        SplitCase{"ShiftJisSecondByteBackslash",
                  "\x95\x5C,\x83\x5C\r\n",
                  {"\x95\x5C,\x83\x5C"},
                  "\x95\x5C,\x83\x5C\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StringListFile, LoadReplacesContentAndSaveWritesJoinedText) {
  TempFolder folder;
  const std::string path = folder.File("in.csv", "x\ny\r\nz");
  StringList list;
  // Must be gone after the load, which replaces the list instead of adding to it.
  list.Add("old");
  list.LoadFromFile(path);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"x", "y", "z"}));

  const std::string out = folder.Path("out.csv");
  // The saved text is only 9 bytes, so a save that did not truncate the file would leave the tail
  // of this content behind.
  folder.File("out.csv", "a much longer earlier content that must vanish");
  list.SaveToFile(out);
  EXPECT_EQ(ReadFileBytes(out), "x\r\ny\r\nz\r\n");
}

TEST(StringListFile, OpenFailuresRaiseFileOpenErrorAndKeepTheList) {
  TempFolder folder;
  fs::create_directory(folder.Path("adir"));
  // A folder needs its own case: on Linux, opening one for reading succeeds and only the read
  // fails, yet the caller must see the same open error as for a missing file.
  for (const std::string& path : {folder.Path("missing.csv"), folder.Path("adir")}) {
    StringList list;
    list.Add("kept");
    try {
      list.LoadFromFile(path);
      FAIL() << "no error for " << path;
    } catch (const FileOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path + " は開けません");
    }
    // The failed load must not have cleared the list before it found out that the file cannot be
    // read.
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"kept"});
  }
}

TEST(StringListFile, SaveFailuresRaiseTheirErrors) {
  TempFolder folder;
  StringList list;
  list.Add("a");
  const std::string bad = folder.Path("no/such/folder/out.txt");
  try {
    list.SaveToFile(bad);
    FAIL();
  } catch (const FileCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + bad + " を作成できません");
  }
  // /dev/full accepts the open and refuses every byte, also for root.
  if (fs::exists("/dev/full")) {
    // The open works here, so the failure comes from writing. Buffered output may report it only
    // on flush or close, and the error must still reach the caller; its message carries no path.
    try {
      list.SaveToFile("/dev/full");
      FAIL();
    } catch (const WriteError& e) {
      EXPECT_STREQ(e.what(), "ストリームへの書き込みエラー");
    }
  }
}

TEST(DictionaryStore, LoadFillsLinesTextAndSearchText) {
  TempFolder folder;
  // ソウメン in Shift-JIS, with LF breaks and no final one.
  const std::string path =
      folder.File("dic/d.csv", "\x91\x66,\x83\x5C\x83\x45\x83\x81\x83\x93,\nb,");
  DictionaryStore store;
  store.Load(path);
  EXPECT_EQ(store.Lines().Count(), 2u);
  // The text stays in Shift-JIS while the search text is UTF-16. Both have CR LF after each line,
  // including the last, which had no break in the file.
  EXPECT_EQ(store.Text(), "\x91\x66,\x83\x5C\x83\x45\x83\x81\x83\x93,\r\nb,\r\n");
  EXPECT_EQ(*store.SearchText(), u"素,ソウメン,\r\nb,\r\n");
}

TEST(DictionaryStore, LoadSearchTextGivesTheSearchTextOfALoad) {
  TempFolder folder;
  // Covers input that is already in joined form, LF breaks, a zero byte, an empty file and a
  // second byte of 0x5C. For example "a\r\rb\0c" gives "a\r\n\r\nb\r\n" by either route.
  for (const std::string& bytes :
       {"a,\r\nb,\r\n"s, "a,\nb,"s, "a\r\rb\0c"s, ""s, "\x83\x5C,\n\r\x95\x5C"s}) {
    const std::string path = folder.File("d.csv", bytes);
    DictionaryStore store;
    store.Load(path);
    EXPECT_EQ(*LoadSearchText(path), *store.SearchText()) << testing::PrintToString(bytes);
  }
  EXPECT_THROW(LoadSearchText(folder.Path("missing.csv")), FileOpenError);
}

TEST(DictionaryStore, FailedLoadLeavesBothFormsEmpty) {
  TempFolder folder;
  DictionaryStore store;
  store.Load(folder.File("d.csv", "a,\r\n"));
  // Shares ownership of the text. The failing load below must give the store a new empty text, not
  // clear this one in place, or a running search would lose its input.
  const auto old_search_text = store.SearchText();
  EXPECT_THROW(store.Load(folder.Path("missing.csv")), FileOpenError);
  EXPECT_EQ(store.Lines().Count(), 0u);
  EXPECT_EQ(store.Text(), "");
  EXPECT_EQ(*store.SearchText(), u"");
  // A search that still holds the earlier text keeps it intact.
  EXPECT_EQ(*old_search_text, u"a,\r\n");
}

TEST(ExecutableFolder, IsTheFolderOfThisProgramWhateverTheWorkingDirectory) {
  const std::string before = ExecutableFolder();
  const fs::path cwd = fs::current_path();
  // A folder worked out from a relative program path would change with this step. The working
  // directory is restored before the checks, so a failing one does not affect later tests.
  fs::current_path("/");
  const std::string after = ExecutableFolder();
  fs::current_path(cwd);
  EXPECT_EQ(before, after);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), '/');
  // Ties the result to the running program, so renaming the test executable means changing this
  // name too.
  EXPECT_TRUE(fs::exists(after + "dictionary_tests"));
  // The folder is expected with its trailing slash, as ExecutableFolder returns it.
  EXPECT_EQ(DictionaryFilePath("/opt/t/"), "/opt/t/dic/naist-jdic_sjis.csv");
}

}  // namespace
}  // namespace tovanel::dictionary
