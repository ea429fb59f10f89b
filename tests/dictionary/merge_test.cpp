/*
 * Runs MakeDictionary against a real folder on disk and checks what it leaves in the store, the
 * file list and the folder. A readable dic.txt replaces the dictionary outright; without one, the
 * *.dic files of dic3 are joined in listing order and saved as dic_uni.txt. A test lays out its
 * files, calls Merge or MergeError, then compares the store through ExpectDictionary and the disk
 * through Read, Exists and Leftovers. The store begins with kEarlier, so kept, emptied and
 * replaced content can be told apart after a failure.
 */
#include "dictionary/merge.h"

#include "dictionary/encoding.h"
#include "dictionary/errors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tovanel::dictionary {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Names = std::vector<std::string>;

// A fresh executable folder per test, removed afterwards; the store starts out holding
// an earlier dictionary, as after start-up.
class MergeTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string. m_folder has
  // to be set before Write runs, and m_exe ends in a slash because Path joins names by plain
  // concatenation.
  MergeTest() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-merge-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    m_exe = m_folder.string() + "/";
    store.Load(Write("dic/naist-jdic_sjis.csv", kEarlier));
  }
  ~MergeTest() override { fs::remove_all(m_folder); }

  // Missing parent folders are created, so a name such as "dic.txt/inner" also turns dic.txt into
  // a folder. Binary mode keeps CR, LF and zero bytes as given, and the temporary stream is closed
  // before the path is returned.
  std::string Write(const std::string& name, std::string_view bytes) const {
    const fs::path path = m_folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
  }
  std::string Path(const std::string& name) const { return m_exe + name; }
  void Folder(const std::string& name) const { fs::create_directories(m_folder / name); }
  // A file that cannot be opened reads as "", just like an empty one, so a test that expects an
  // empty file must also ask Exists.
  std::string Read(const std::string& name) const {
    std::ifstream in(m_folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return fs::exists(m_folder / name); }

  void Merge() { MakeDictionary(store, file_list, m_exe); }

  // Runs the click and gives the message of the error it raised ("" when none).
  std::string MergeError() {
    // Only Error is turned into a message; an exception of another type leaves the function and
    // fails the test.
    try {
      Merge();
    } catch (const Error& error) {
      return error.what();
    }
    return "";
  }

  // The names in the executable folder that a replaced file may have left behind.
  Names Leftovers() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 is a prefix test. The leading dot keeps dic_uni.txt itself out of
      // the result.
      if (name.rfind(".dic_uni", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Text, lines and the searched UTF-16 text all agree with `text`.
  void ExpectDictionary(const std::string& text) const {
    EXPECT_EQ(store.Text(), text);
    EXPECT_EQ(store.Lines().Lines(), SplitLines(text));
    EXPECT_EQ(*store.SearchText(), DecodeShiftJis(text));
  }

  // Ends in CR LF, so splitting and joining gives it back unchanged. Its search text is compared
  // with DecodeShiftJis of the same bytes, so the kana need not be Shift-JIS here.
  static constexpr std::string_view kEarlier = "アイ,earlier\r\n";
  DictionaryStore store;
  FileList file_list;

 private:
  fs::path m_folder;
  std::string m_exe;
};

TEST_F(MergeTest, OverrideFileReplacesDictionaryAndIgnoresMergeFolder) {
  Write("dic.txt", "o1\no2");
  Write("dic3/a.dic", "merged\r\n");
  Merge();
  ExpectDictionary("o1\r\no2\r\n");
  EXPECT_FALSE(Exists("dic_uni.txt"));
  // The mask a fresh list has, and no items: the override path never touched the file list.
  EXPECT_EQ(file_list.Mask(), "*.*");
  EXPECT_TRUE(file_list.Items().empty());
}

TEST_F(MergeTest, UnreadableOverrideEmptiesLinesAndKeepsText) {
  fs::create_symlink(Path("missing"), Path("dic.txt"));  // an entry that cannot be opened
  Write("dic3/a.dic", "merged\r\n");
  EXPECT_EQ(MergeError(), "ファイル " + Path("dic.txt") + " は開けません");
  EXPECT_TRUE(store.Lines().Lines().empty());
  // After a failed override the forms disagree on purpose: the lines are gone, while the text and
  // the search text still hold the earlier dictionary.
  EXPECT_EQ(store.Text(), kEarlier);
  EXPECT_EQ(*store.SearchText(), DecodeShiftJis(kEarlier));
  // dic3 holds a usable input, so the absent file shows that a failed override does not fall back
  // to the merge.
  EXPECT_FALSE(Exists("dic_uni.txt"));
}

TEST_F(MergeTest, FolderNamedDicTxtIsNoOverride) {
  Write("dic.txt/inner", "not this\r\n");
  Write("dic3/a.dic", "merged\r\n");
  Merge();
  ExpectDictionary("merged\r\n");
  EXPECT_EQ(Read("dic_uni.txt"), "merged\r\n");
}

TEST_F(MergeTest, ListingTakesPlainMatchingFilesSortedIgnoringCase) {
  for (const char* name : {"b.dic", "A.dic", "c.dic", "X.DIC", "notes.txt", ".h.dic", "sub.dic/f",
                           "a10.dic", "a9.dic"}) {
    Write("dic3/"s + name, "x\r\n");
  }
  fs::create_symlink(Path("dic3/sub.dic"), Path("dic3/folderlink.dic"));
  fs::create_symlink(Path("dic3/c.dic"), Path("dic3/filelink.dic"));
  ASSERT_EQ(::mkfifo(Path("dic3/pipe.dic").c_str(), 0644), 0);
  Write("dic3/readonly.dic", "x\r\n");
  fs::permissions(Path("dic3/readonly.dic"), fs::perms::owner_read);

  file_list.SetDirectory(Path("dic3"));
  // The order compares characters, not numbers: "A.dic" precedes "a10.dic" because '.' sorts
  // before '1', and "a10.dic" precedes "a9.dic" because '1' sorts before '9'. The hidden file, the
  // folder, the link to a folder and the FIFO are left out, while a link to a regular file stays.
  EXPECT_EQ(file_list.Items(), (Names{"A.dic", "a10.dic", "a9.dic", "b.dic", "c.dic",
                                      "filelink.dic", "notes.txt", "readonly.dic", "X.DIC"}));
  file_list.SetMask("*.dic");
  // The folder is set again after the mask, so the check does not depend on SetMask refreshing the
  // items by itself.
  file_list.SetDirectory(Path("dic3"));
  EXPECT_EQ(file_list.Items(), (Names{"A.dic", "a10.dic", "a9.dic", "b.dic", "c.dic",
                                      "filelink.dic", "readonly.dic", "X.DIC"}));
}

TEST_F(MergeTest, NamesEqualButForCaseHaveAFixedOrder) {
  for (const char* name : {"b.dic", "B.dic", "a.dic"}) Write("dic3/"s + name, "x\r\n");
  file_list.SetDirectory(Path("dic3"));
  // Ignoring case, "B.dic" and "b.dic" tie; the tie is settled by 'B' (0x42) coming before 'b'
  // (0x62), not by the order in which the folder returns them.
  EXPECT_EQ(file_list.Items(), (Names{"a.dic", "B.dic", "b.dic"}));
}

TEST_F(MergeTest, MergesInListingOrderAndSavesTheText) {
  // The files are created out of listing order, and those the merge must skip have text of their
  // own, which would show up in the result if one were read.
  Write("dic3/b.dic", "b\r\n");
  Write("dic3/A.dic", "a\r\n");
  Write("dic3/c.dic", "c\r\n");
  Write("dic3/X.DIC", "x\r\n");
  Write("dic3/notes.txt", "notes\r\n");
  Write("dic3/sub.dic/inner.dic", "sub\r\n");
  Write("dic3/.h.dic", "hidden\r\n");
  Merge();
  ExpectDictionary("a\r\nb\r\nc\r\nx\r\n");
  EXPECT_EQ(Read("dic_uni.txt"), "a\r\nb\r\nc\r\nx\r\n");
  EXPECT_EQ(file_list.Mask(), "*.dic");
  EXPECT_EQ(file_list.Items(), (Names{"A.dic", "b.dic", "c.dic", "X.DIC"}));
}

// Each input is split and joined on its own before it is appended.
TEST_F(MergeTest, InputsAreJoinedByTheLineRules) {
  struct Case {
    const char* what;
    std::string first, second, merged;
  };
  // "\r\n\n\r" holds three breaks, CR LF, LF and CR, hence three empty lines. In the zero byte
  // case a3 is dropped but b1 still follows, because the zero ends only its own input; the s
  // suffix keeps the literal from stopping at that zero.
  const Case cases[] = {
      {"no final line break", "a1\r\na2", "b1", "a1\r\na2\r\nb1\r\n"},
      {"empty input adds nothing", "", "b1\n", "b1\r\n"},
      {"line breaks only: one empty line each", "\r\n\n\r", "b1\r", "\r\n\r\n\r\nb1\r\n"},
      {"LF CR ends two lines", "a1\n\ra2", "", "a1\r\n\r\na2\r\n"},
      {"a zero byte ends the input", "a1\r\na2\0a3\r\n"s, "b1", "a1\r\na2\r\nb1\r\n"},
      {"Shift-JIS passes unchanged", "\x95\x5c,\x83\x5c\r\n", "", "\x95\x5c,\x83\x5c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so from the second case on the merge starts from the store and
    // dic_uni.txt of the case before and must replace both.
    Write("dic3/1.dic", c.first);
    Write("dic3/2.dic", c.second);
    Merge();
    ExpectDictionary(c.merged);
    EXPECT_EQ(Read("dic_uni.txt"), c.merged);
  }
}

TEST_F(MergeTest, EmptyMergeFolderWritesAnEmptyFileWithTheUsualMode) {
  Folder("dic3");
  Write("dic3/notes.txt", "notes\r\n");
  Write("dic_uni.txt", "an earlier, longer merged dictionary\r\n");
  // The umask belongs to the whole process, so it is fixed for the merge and put back at once.
  // With 022, a file created with 0666 ends up as 0644.
  const mode_t old_mask = ::umask(022);
  Merge();
  ::umask(old_mask);
  ExpectDictionary("");
  ASSERT_TRUE(Exists("dic_uni.txt"));
  EXPECT_EQ(fs::file_size(Path("dic_uni.txt")), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(Path("dic_uni.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MergeTest, SecondMergeGivesTheSameResult) {
  Write("dic3/a.dic", "a1\na2");
  Write("dic3/b.dic", "b1\r\n");
  // This file lies outside dic3, so its text must not turn up in the merge. The second merge
  // likewise runs with its own output already present.
  Write("dic_uni.txt", "stale\r\n");
  Merge();
  const std::string file = Read("dic_uni.txt");
  EXPECT_EQ(file, "a1\r\na2\r\nb1\r\n");
  Merge();
  ExpectDictionary(file);
  EXPECT_EQ(Read("dic_uni.txt"), file);
}

// The merged file's image follows each merge: a later load of dic_uni.txt maps the text of
// this merge, never the one before.
TEST_F(MergeTest, MergeReplacesTheImageOfTheMergedFile) {
  store.UseImages(ImageCache(""));
  for (const std::string merged : {"a1\r\nb1\r\n", "a2\r\nb2\r\nc2\r\n"}) {
    SCOPED_TRACE(merged);
    const std::vector<std::string> inputs = SplitLines(merged);
    // Without this, a1.dic and b1.dic of the first round would be merged again in the second.
    fs::remove_all(Path("dic3"));
    // Each line gets a file named after it, so the listing order equals the line order of the
    // expected text.
    for (const std::string& line : inputs) Write("dic3/" + line + ".dic", line + "\r\n");
    Merge();
    ExpectDictionary(merged);
    ASSERT_TRUE(Exists("dic_uni.txt.img"));
    PendingImage pending;
    const SharedText loaded = LoadSearchText(Path("dic_uni.txt"), ImageCache(""), pending);
    EXPECT_TRUE(pending.Empty()) << "the load should have mapped the image";
    EXPECT_EQ(*loaded, DecodeShiftJis(merged));
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MergeTest, UnlistableMergeFolderChangesNothing) {
  struct Case {
    const char* what;
    bool plain_file;
  };
  // The missing case has to come first, since the second one leaves a plain file named dic3
  // behind.
  for (const Case c : {Case{"missing", false}, Case{"a plain file", true}}) {
    SCOPED_TRACE(c.what);
    if (c.plain_file) Write("dic3", "not a folder\r\n");
    EXPECT_EQ(MergeError(), "File not found");
    ExpectDictionary(std::string(kEarlier));
    // The mask does change, from *.* to *.dic, even though the listing fails.
    EXPECT_EQ(file_list.Mask(), "*.dic");
    EXPECT_FALSE(Exists("dic_uni.txt"));
  }
}

TEST_F(MergeTest, UnreadableInputStopsTheMerge) {
  Write("dic3/a.dic", "a1\na2");
  fs::create_symlink(Path("gone.dic"), Path("dic3/b.dic"));  // listed, cannot be opened
  Write("dic3/c.dic", "c1\r\n");
  Write("dic_uni.txt", "earlier file\r\n");
  EXPECT_EQ(MergeError(), "ファイル " + Path("dic3/b.dic") + " は開けません");
  // a.dic was taken in before b.dic failed, and c.dic was never reached. The text and search text
  // therefore hold a partial merge, while the lines are empty and the saved file is untouched.
  EXPECT_EQ(store.Text(), "a1\r\na2\r\n");
  EXPECT_EQ(*store.SearchText(), u"a1\r\na2\r\n");
  EXPECT_TRUE(store.Lines().Lines().empty());
  EXPECT_EQ(Read("dic_uni.txt"), "earlier file\r\n");
}

TEST_F(MergeTest, UnreadableFirstInputLeavesEverythingEmpty) {
  Write("dic3/b.dic", "b1\r\n");
  fs::create_symlink(Path("gone.dic"), Path("dic3/a.dic"));
  EXPECT_EQ(MergeError(), "ファイル " + Path("dic3/a.dic") + " は開けません");
  // Nothing was appended before the failure, yet kEarlier is gone: unlike a failed override, a
  // merge drops the earlier text before it reads its first input.
  ExpectDictionary("");
  EXPECT_FALSE(Exists("dic_uni.txt"));
}

// The limit makes writes fail even for root, the way a full disk does.
TEST_F(MergeTest, FailedWriteKeepsTheEarlierFile) {
  Write("dic3/a.dic", std::string(4096, 'a'));
  Write("dic_uni.txt", "earlier file\r\n");
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the write
  // fail with an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  // The merged text is 4098 bytes, well past 1024. Only the soft limit is lowered, so it can be
  // raised again without privileges, and that happens before the checks run.
  limit.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string message = MergeError();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(message, "ストリームへの書き込みエラー");
  // The store is filled before the file is saved, so a failed save still leaves the new dictionary
  // in memory.
  ExpectDictionary(std::string(4096, 'a') + "\r\n");
  EXPECT_EQ(Read("dic_uni.txt"), "earlier file\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MergeTest, UncreatableTargetKeepsTheMergedDictionary) {
  Write("dic3/a.dic", "a1\r\n");
  Write("dic_uni.txt/inner", "kept\r\n");  // a folder cannot be replaced by a file
  EXPECT_EQ(MergeError(), "ファイル " + Path("dic_uni.txt") + " を作成できません");
  ExpectDictionary("a1\r\n");
  EXPECT_EQ(Read("dic_uni.txt/inner"), "kept\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace tovanel::dictionary
