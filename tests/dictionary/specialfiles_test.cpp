// Files that are no regular file, and files too large for memory, as the dictionary, as the
// override of the merge and as a merge input. Each load runs in a child process under an alarm,
// so that a read that would never end fails the test instead of hanging it.
#include "../support/sanitizers.h"

#include "dictionary/dictionarystore.h"
#include "dictionary/errors.h"
#include "dictionary/merge.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace tovanel::dictionary {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kSecondsAllowed = 5;

// Runs `run` in a child process and gives the text it returned, or how the child ended when
// it did not return: killed by the alarm after kSecondsAllowed, or by another signal.
std::string InChild(const std::function<std::string()>& run) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(kSecondsAllowed);
    const std::string result = run();
    std::string_view rest = result;
    while (!rest.empty()) {
      const ssize_t n = ::write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM
               ? "still running after " + std::to_string(kSecondsAllowed) + " s"
               : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

// The message of the error `load` raised, "" when none.
std::string ErrorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// An executable folder with an earlier dictionary loaded into a store, as after start-up.
class SpecialFileTest : public ::testing::Test {
 protected:
  SpecialFileTest() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-special-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
  }
  ~SpecialFileTest() override { fs::remove_all(m_folder); }

  std::string Path(const std::string& name) const { return (m_folder / name).string(); }
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::string path = Path(name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  // Gives the path of `kind` made as `name`: "fifo", "socket", "folder" or a device's path,
  // which is linked to.
  std::string Make(const std::string& kind, const std::string& name) const {
    const std::string path = Path(name);
    fs::create_directories(fs::path(path).parent_path());
    if (kind == "fifo") {
      EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (kind == "folder") {
      fs::create_directory(path);
    } else if (kind == "socket") {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      EXPECT_LT(path.size(), sizeof address.sun_path);
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
    } else {
      fs::create_symlink(kind, path);
    }
    return path;
  }

  std::string OpenError(const std::string& path) const {
    return "ファイル " + path + " は開けません";
  }

  // Loads `path` as the dictionary at start-up, and reports the error and whether both forms
  // ended up empty.
  static std::string LoadDictionary(const std::string& path) {
    return InChild([&] {
      DictionaryStore store;
      const std::string message = ErrorOf([&] { store.Load(path); });
      const bool empty =
          store.Lines().Count() == 0 && store.Text().empty() && store.SearchText()->empty();
      return message + (empty ? "" : " (store not emptied)");
    });
  }
  static std::string LoadSearchTextOf(const std::string& path) {
    return InChild([&] { return ErrorOf([&] { LoadSearchText(path); }); });
  }
  // One click of the hidden button over a store that holds "earlier,\r\n": reports the error
  // and whether the lines were emptied and the text kept, as on any failed override.
  std::string Merge() const {
    return InChild([&] {
      DictionaryStore store;
      store.SetText("earlier,\r\n");
      FileList file_list;
      const std::string message =
          ErrorOf([&] { MakeDictionary(store, file_list, m_folder.string() + "/"); });
      const bool kept = store.Lines().Count() == 0 && store.Text() == "earlier,\r\n" &&
                        *store.SearchText() == u"earlier,\r\n" && !fs::exists(Path("dic_uni.txt"));
      return message + (kept ? "" : " (state changed)");
    });
  }

 private:
  fs::path m_folder;
};

// Only a regular file is read; anything else is the open error, at once: a FIFO without a
// writer would block the open, /dev/zero would be read until memory runs out.
TEST_F(SpecialFileTest, OnlyRegularFilesAreRead) {
  for (const std::string kind : {"fifo", "/dev/zero", "/dev/null", "folder", "socket"}) {
    SCOPED_TRACE(kind);
    const std::string dictionary = Make(kind, "dic/" + kind.substr(kind.rfind('/') + 1));
    EXPECT_EQ(LoadDictionary(dictionary), OpenError(dictionary));
    EXPECT_EQ(LoadSearchTextOf(dictionary), OpenError(dictionary));
    if (kind != "folder") {  // a folder named dic.txt is no override
      const std::string override_file = Make(kind, "dic.txt");
      Write("dic3/a.dic", "merged,\r\n");
      EXPECT_EQ(Merge(), OpenError(override_file));
      fs::remove(override_file);
    }
  }
  // A device given directly, not through a link.
  EXPECT_EQ(LoadDictionary("/dev/zero"), OpenError("/dev/zero"));
}

using testing_support::kSanitizedAllocator;

// Gives the child an address-space limit of its present size plus 1 GiB, so that holding a
// file of many GiB fails the way it does on a machine without that much memory.
void LimitMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      const rlim_t size = std::stoull(line.substr(7)) * 1024;
      const rlimit limit{size + (rlim_t{1} << 30), size + (rlim_t{1} << 30)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
  }
}

// Running out of memory while loading names the file that did not fit, never "std::bad_alloc".
TEST_F(SpecialFileTest, FileTooLargeForMemoryIsNamed) {
  if (kSanitizedAllocator) {
    GTEST_SKIP() << "the address and thread sanitizers end the process on a failed allocation";
  }
  // A sparse file: 64 GiB that take no room on the disk.
  const auto huge = [this](const std::string& name) {
    const std::string path = Write(name, "");
    fs::resize_file(path, std::uintmax_t{64} << 30);
    return path;
  };
  const std::string too_large = " は大きすぎてメモリに収まりません";
  const std::string dictionary = huge("dic/naist-jdic_sjis.csv");
  EXPECT_EQ(InChild([&] {
              LimitMemory();
              return LoadDictionary(dictionary);
            }),
            "ファイル " + dictionary + too_large);
  EXPECT_EQ(InChild([&] {
              LimitMemory();
              return LoadSearchTextOf(dictionary);
            }),
            "ファイル " + dictionary + too_large);

  const std::string input = huge("dic3/b.dic");
  Write("dic3/a.dic", "a,\r\n");
  EXPECT_EQ(InChild([&] {
              LimitMemory();
              return ErrorOf([&] {
                DictionaryStore store;
                FileList file_list;
                MakeDictionary(store, file_list, Path(""));
              });
            }),
            "ファイル " + input + too_large);

  const std::string override_file = huge("dic.txt");
  EXPECT_EQ(InChild([&] {
              LimitMemory();
              return Merge();
            }),
            "ファイル " + override_file + too_large);
}

}  // namespace
}  // namespace tovanel::dictionary
