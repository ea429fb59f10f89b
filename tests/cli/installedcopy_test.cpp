// A copy of the real tovanel-cli placed as an install or a user would place it, without a
// dictionary beside it: it finds the dictionary through the data-folder order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both paths come from macros the build has to define. The tests only read these files, since each
// case works on a copy of the program under its own temporary root.
const fs::path kCli = TOVANEL_CLI_PATH;
const fs::path kRhymes = fs::path(TOVANEL_TEST_DATA) / "rhymes_sjis.csv";

// A file that can't be opened gives an empty string, not an error, so a child that fails before
// creating its output files shows up only through its status.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A status of -1 means the child didn't exit normally, for example because a signal ended it.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

struct CopyCase {
  const char* name;
  const char* program;                   // where the copy goes, relative to the root
  const char* dictionary;                // folder given dic/naist-jdic_sjis.csv; nullptr: none
  std::vector<std::string> environment;  // "<root>" stands for the root
  bool found;                            // the search runs over the fixture
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CopyCase.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

const CopyCase kCopyCases[] = {
    {"InstallPrefixShare", "usr/bin/tovanel-cli", "usr/share/tovanel", {"HOME=<root>/home"}, true},
    {"UserCopyFindsTheSystemDictionary",
     "home/.local/bin/tovanel-cli",
     "sys/tovanel",
     {"HOME=<root>/home", "XDG_DATA_DIRS=<root>/sys"},
     true},
    {"UserCopyFindsTheUsersDictionary",
     "home/.local/bin/tovanel-cli",
     "home/.local/share/tovanel",
     {"HOME=<root>/home", "XDG_DATA_DIRS=<root>/sys"},
     true},
    {"PortableCopyWithItsOwnDic",
     "portable/tovanel-cli",
     "portable",
     {"HOME=<root>/home", "XDG_DATA_DIRS=<root>/sys"},
     true},
    {"NoDictionaryAnywhereNamesTheExecutablesFolder",
     "home/.local/bin/tovanel-cli",
     nullptr,
     {"HOME=<root>/home", "XDG_DATA_DIRS=<root>/sys"},
     false},
};

class InstalledCopy : public ::testing::TestWithParam<CopyCase> {
 protected:
  InstalledCopy() {
    // mkdtemp replaces the six trailing X's in place, so it needs a writable buffer. The path
    // copies the result before the buffer goes away.
    std::string pattern = (fs::temp_directory_path() / "tovanel-copy-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
  }
  ~InstalledCopy() override { fs::remove_all(m_root); }

  std::string Expand(std::string text) const {
    // Each pass searches from the start again, which ends only because the root's own path doesn't
    // contain the placeholder. The 6 is the length of "<root>".
    for (std::size_t at; (at = text.find("<root>")) != std::string::npos;)
      text.replace(at, 6, m_root.string());
    return text;
  }

  // Runs `program args...` from the root with only `environment`, stdout and stderr in files.
  Outcome Run(const fs::path& program, std::vector<std::string> args,
              std::vector<std::string> environment) const {
    // The program path goes in first because the pointers collected next point into these strings:
    // changing the vector afterwards could leave them dangling.
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child gets just the listed variables, so the HOME or XDG settings of whoever runs the
    // tests can't change which dictionary is found.
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const fs::path out = m_root / "out.txt";
    const fs::path err = m_root / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The redirected descriptors survive execve. On failure _exit skips exit handlers and stdio
      // flushing, which would otherwise repeat the parent's buffered output.
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr) ||
          ::chdir(m_root.c_str()) != 0)
        ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The files are read only after waitpid, once the child has finished writing.
    return {ReadBytes(out), ReadBytes(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  fs::path m_root;
};

TEST_P(InstalledCopy, FindsTheDictionaryThroughTheDataFolders) {
  const CopyCase& c = GetParam();
  const fs::path program = m_root / c.program;
  fs::create_directories(program.parent_path());
  fs::copy_file(kCli, program);
  fs::create_directories(m_root / "home");
  // This folder exists in every case, often without a dic inside, so the search also meets a data
  // folder that has no dictionary.
  fs::create_directories(m_root / "sys/tovanel");
  if (c.dictionary != nullptr) {
    fs::create_directories(m_root / c.dictionary / "dic");
    fs::copy_file(kRhymes, m_root / c.dictionary / "dic/naist-jdic_sjis.csv");
  }
  std::vector<std::string> environment;
  for (const std::string& variable : c.environment) environment.push_back(Expand(variable));

  const Outcome outcome = Run(program, {"search", "OUEん"}, environment);
  if (c.found) {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("そうめん 素麺,"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(" items found."), std::string::npos) << outcome.err;
  } else {
    EXPECT_EQ(outcome.status, 1);
    // With no dictionary anywhere, the error has to name the folder of the copy, here
    // <root>/home/.local/bin/dic/naist-jdic_sjis.csv.
    const std::string expected_path = (program.parent_path() / "dic/naist-jdic_sjis.csv").string();
    EXPECT_NE(outcome.err.find("ファイル " + expected_path + " は開けません."), std::string::npos)
        << outcome.err;
  }

  // --dictionary still wins over every data folder (no image: the fixture is in the sources).
  const Outcome chosen = Run(
      program, {"search", "--no-image", "--dictionary", kRhymes.string(), "OEOん"}, environment);
  // This also runs after the case that found nothing, showing that the same copy works once it is
  // given a dictionary.
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("ぽけもん ポケモン,"), std::string::npos) << chosen.out;
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InstalledCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
