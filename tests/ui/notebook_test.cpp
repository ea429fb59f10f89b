// The notebook's file under the faults that lost or changed rows: two programs adding at once,
// rows that are not UTF-8, a symbolic link, a write that fails half-way, no data folder.
#include "ui/notebook.h"

#include "dictionary/errors.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using tovanel::ui::AddToNotebook;
using tovanel::ui::ReadNotebook;

// Reads in binary, so the comparisons see the exact bytes. A file that can't be opened gives an
// empty string, not an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The parent folder has to exist already: a failed open goes
// unreported here, so the tests create the folder first.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Notebook : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a string it can modify, and the folder's
    // real name is read back from it.
    std::string pattern = (fs::temp_directory_path() / "tovanel-notebook-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_path = (m_folder / "tovanel" / "notebook.txt").string();
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
  std::string m_path;
};

TEST_F(Notebook, TwoProcessesAddingAtOnceKeepEveryRow) {
  constexpr int kAdds = 200;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    // The child must leave through _exit on every path. Returning would run TearDown in the child
    // too and delete the folder the other processes still use.
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      try {
        for (int i = 0; i < kAdds; ++i) {
          // Rows run from "0-0" to "1-199", all different, so each add has to report exactly one
          // new row. They are ASCII, so copying char by char to UTF-16 is enough.
          const std::string row = std::to_string(child) + "-" + std::to_string(i);
          if (AddToNotebook(m_path, {std::u16string(row.begin(), row.end())}) != 1) _exit(1);
        }
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::vector<std::u16string> rows = ReadNotebook(m_path);
  EXPECT_EQ(rows.size(), 2u * kAdds);
  // Together with the count above, 400 distinct values among 400 rows means that none was lost,
  // doubled or run together with another.
  EXPECT_EQ(std::set<std::u16string>(rows.begin(), rows.end()).size(), 2u * kAdds);
}

// A row added by hand in Shift-JIS (ラーメン), and a last row without a line break.
TEST_F(Notebook, RowsThatAreNotUtf8StayByteForByte) {
  fs::create_directories(fs::path(m_path).parent_path());
  const std::string earlier = "\x83\x89\x81\x5B\x83\x81\x83\x93\nlast";
  WriteBytes(m_path, earlier);
  EXPECT_EQ(AddToNotebook(m_path, {u"かーてん　カーテン", u"last"}), 1u);
  // "last" counts as present although no break ends it, so one row is added, and a break goes in
  // before it to keep the two apart.
  EXPECT_EQ(ReadBytes(m_path), earlier + "\nかーてん　カーテン\n");
  EXPECT_EQ(AddToNotebook(m_path, {u"かーてん　カーテン"}), 0u);
  EXPECT_EQ(ReadBytes(m_path), earlier + "\nかーてん　カーテン\n");
}

// A notebook of a gigabyte (a hole, then rows) takes two rows without being held whole: the
// rows it holds are found past the hole, and the adding process stays small.
TEST_F(Notebook, AHugeNotebookIsAppendedToWithoutBeingReadWhole) {
  fs::create_directories(fs::path(m_path).parent_path());
  {
    std::ofstream out(m_path, std::ios::binary);
    // The break lands on the last byte of the first gigabyte, so the row after it starts at
    // exactly 1 << 30, where the check below seeks to.
    out.seekp((std::streamoff{1} << 30) - 1);
    out << "\nらーめん　ラーメン\n";
  }
  const pid_t child = fork();
  if (child == 0) {
    const std::size_t added = AddToNotebook(m_path, {u"らーめん　ラーメン", u"かーてん　カーテン"});
    _exit(added == 1 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so memory used by the test program's other children
  // does not count.
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(usage.ru_maxrss, 256L << 10) << "KiB at the most";
  std::ifstream in(m_path, std::ios::binary);
  in.seekg(std::streamoff{1} << 30);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "らーめん　ラーメン\nかーてん　カーテン\n");
}

TEST_F(Notebook, SymbolicLinkIsFollowedAndTheTargetKeepsItsMode) {
  const fs::path target = m_folder / "kept.txt";
  WriteBytes(target, "a\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  fs::create_directories(fs::path(m_path).parent_path());
  fs::create_symlink(target, m_path);
  EXPECT_EQ(AddToNotebook(m_path, {u"b"}), 1u);
  // Renaming a new file over the path would leave a regular file here instead of the link.
  EXPECT_TRUE(fs::is_symlink(m_path));
  EXPECT_EQ(ReadBytes(target), "a\nb\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The file-size limit makes the write fail half-way, even for root, the way a full disk does.
TEST_F(Notebook, FailedWriteNamesTheFileAndLeavesTheNotebookAsItWas) {
  fs::create_directories(fs::path(m_path).parent_path());
  WriteBytes(m_path, "a\n");
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, the "File too
  // large" expected below.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  // The file already holds 2 bytes, so 6 of the 28-character row fit before the limit. Only the
  // soft limit changes, so it can be raised again afterwards.
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  try {
    AddToNotebook(m_path, {u"a long row that does not fit"});
  } catch (const tovanel::Error& error) {
    message = error.what();
  }
  // The limit goes back before the signal handler and the checks, so no later write can meet the
  // limit with the default action restored.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(message, "ファイル " + m_path + " に書き込めません: File too large");
  EXPECT_EQ(ReadBytes(m_path), "a\n");
}

TEST_F(Notebook, NoDataFolderIsNamedAsSuch) {
  try {
    AddToNotebook("", {u"a"});
    FAIL() << "added to no file";
  } catch (const tovanel::Error& error) {
    EXPECT_NE(std::string(error.what()).find("HOME"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("tovanel/notebook.txt"), std::string::npos);
  }
  // With no rows to add, the empty path is no error.
  EXPECT_EQ(AddToNotebook("", {}), 0u);
}

}  // namespace
