// The order in which the data folder is looked for, over a temporary tree that stands for
// an install prefix, a home folder and system data folders.
#include "dictionary/datafolder.h"

#include "dictionary/executablefolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tovanel::dictionary {
namespace {

namespace fs = std::filesystem;

// Folders of the tree, each ending with "/", relative to its root:
constexpr const char* kExe = "prefix/bin/";
// FindDataFolders is given only the executable's folder, so it has to derive this sibling of bin/
// from kExe.
constexpr const char* kPrefixShare = "prefix/share/tovanel/";
constexpr const char* kHomeDefault = "home/.local/share/tovanel/";
constexpr const char* kXdgHome = "xdghome/tovanel/";
constexpr const char* kSys1 = "sys1/tovanel/";
constexpr const char* kSys2 = "sys2/tovanel/";

// One row of the table: which folders hold a dic/ folder, what the environment says, and the two
// answers expected. The answers can differ, because the folder the dictionary is found in need not
// be the one merges go to.
struct OrderCase {
  const char* name;
  std::vector<const char*> with_dic;  // folders given a dic/ folder
  bool executable_known;
  const char* xdg_data_home;  // "<root>" stands for the tree's root; nullptr: unset
  const char* xdg_data_dirs;
  bool home_known;
  const char* data;   // expected, relative to the root
  const char* merge;  // expected, relative to the root
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in OrderCase's namespace;
// a failure then shows the case's name.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// Rows about precedence also give dic/ to folders further down the order, so a winner has to beat
// real rivals. In PrefixShareWhenTheExecutablesFolderHasNone three folders qualify: data is the
// prefix's share folder, while merge is already the user's folder.
const OrderCase kOrderCases[] = {
    {"BesideTheExecutableWinsOverAll",
     {kExe, kPrefixShare, kHomeDefault, kSys1},
     true,
     nullptr,
     "<root>/sys1",
     true,
     kExe,
     kExe},
    {"PrefixShareWhenTheExecutablesFolderHasNone",
     {kPrefixShare, kHomeDefault, kSys1},
     true,
     nullptr,
     "<root>/sys1",
     true,
     kPrefixShare,
     kHomeDefault},
    {"UsersFolderUnderHomeWhenXdgDataHomeIsUnset",
     {kHomeDefault, kSys1},
     true,
     nullptr,
     "<root>/sys1",
     true,
     kHomeDefault,
     kHomeDefault},
    {"XdgDataHomeReplacesTheHomeDefault",
     {kHomeDefault, kXdgHome},
     true,
     "<root>/xdghome",
     "<root>/sys1",
     true,
     kXdgHome,
     kXdgHome},
    {"RelativeXdgDataHomeIsIgnored",
     {kHomeDefault},
     true,
     "xdghome",
     "<root>/sys1",
     true,
     kHomeDefault,
     kHomeDefault},
    {"SystemFoldersInTheirOrder",
     {kSys1, kSys2},
     true,
     nullptr,
     "<root>/sys1:<root>/sys2",
     true,
     kSys1,
     kHomeDefault},
    {"LaterSystemFolderWhenTheFirstHasNone",
     {kSys2},
     true,
     nullptr,
     "<root>/sys1:<root>/sys2/",
     true,
     kSys2,
     kHomeDefault},
    {"RelativeAndEmptySystemEntriesAreSkipped",
     {kSys2},
     true,
     nullptr,
     "sys1::<root>/sys2",
     true,
     kSys2,
     kHomeDefault},
    {"NowhereFallsBackToTheExecutablesFolder", {}, true, nullptr, "<root>/sys1", true, kExe, kExe},
    {"DicAsAPlainFileDoesNotCount",
     {kSys1},
     true,
     nullptr,
     "<root>/sys1",
     true,
     kSys1,
     kHomeDefault},
    {"UnknownExecutableStillFindsTheXdgFolders",
     {kExe, kPrefixShare, kSys1},
     false,
     nullptr,
     "<root>/sys1",
     true,
     kSys1,
     kHomeDefault},
    {"UnknownExecutableAndNowhereNamesTheUsersFolder",
     {},
     false,
     nullptr,
     "<root>/sys1",
     true,
     kHomeDefault,
     kHomeDefault},
    {"WithoutHomeTheMergeStaysInTheDataFolder",
     {kSys1},
     true,
     nullptr,
     "<root>/sys1",
     false,
     kSys1,
     kSys1},
};

class DataFolderOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  // mkdtemp writes the final name into the pattern, which therefore has to be a writable string.
  // GoogleTest builds a new fixture for each row, so no row sees another's folders.
  DataFolderOrder() {
    std::string pattern = (fs::temp_directory_path() / "tovanel-data-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
  }
  ~DataFolderOrder() override { fs::remove_all(m_root); }

  // A trailing slash in the argument is kept, so "dic" can be appended directly and results
  // compared as plain strings.
  std::string At(const std::string& relative) const { return m_root + "/" + relative; }
  // A null value becomes an empty string, which is how these cases pass an unset variable. The
  // search restarts at the front after each replacement, so it ends only because the root's own
  // path does not contain the placeholder.
  std::string Expand(const char* value) const {
    std::string text = value != nullptr ? value : "";
    for (std::size_t at; (at = text.find("<root>")) != std::string::npos;)
      text.replace(at, 6, m_root);
    return text;
  }

  std::string m_root;
};

TEST_P(DataFolderOrder, FirstFolderHoldingDicWins) {
  const OrderCase& c = GetParam();
  // All six folders exist in every row, so only a dic/ inside one can decide the result.
  for (const char* folder : {kExe, kPrefixShare, kHomeDefault, kXdgHome, kSys1, kSys2})
    fs::create_directories(At(folder));
  // A plain file named dic in the executable's folder must not count as the folder.
  std::ofstream(At(kExe) + "dic") << "not a folder";
  for (const char* folder : c.with_dic) {
    // In kExe the plain file is in the way and create_directories would fail on it; elsewhere
    // there is nothing to remove.
    fs::remove(At(folder) + "dic");
    fs::create_directories(At(folder) + "dic");
  }

  DataEnvironment environment;
  if (c.executable_known) environment.executable_folder = At(kExe);
  environment.xdg_data_home = Expand(c.xdg_data_home);
  environment.xdg_data_dirs = Expand(c.xdg_data_dirs);
  if (c.home_known) environment.home = At("home");

  const DataFolders found = FindDataFolders(environment);
  // The comparison includes slashes: the entry ending in "sys2/" must still give "sys2/tovanel/",
  // without a doubled slash.
  EXPECT_EQ(found.data, At(c.data));
  EXPECT_EQ(found.merge, At(c.merge));
}

// The row names become parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, DataFolderOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DataFolderDefaults, UnsetXdgDataDirsMeansUsrLocalShareThenUsrShare) {
  // This test looks at the real system folders, not at a temporary tree, so an installed
  // dictionary could change the answer.
  if (fs::exists("/usr/local/share/tovanel/dic") || fs::exists("/usr/share/tovanel/dic"))
    GTEST_SKIP() << "this machine has an installed dictionary";
  // With neither the executable nor a home known, the fallback is the first system folder.
  DataEnvironment environment;
  EXPECT_EQ(FindDataFolders(environment).data, "/usr/local/share/tovanel/");
  // With no absolute entry left, the list counts as unset.
  environment.xdg_data_dirs = "relative/only";
  EXPECT_EQ(FindDataFolders(environment).data, "/usr/local/share/tovanel/");
}

// Sets an environment variable for the scope, restoring the old value afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    // The value is copied before the change, since setenv or unsetenv may invalidate the pointer
    // from getenv.
    if (const char* old = ::getenv(name)) m_old = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  // Not copied: the name must outlive the object, as the string literals used here do.
  const char* m_name;
  // Empty when the variable was not set, which the destructor tells apart from one set to an empty
  // string.
  std::optional<std::string> m_old;
};

TEST(DataFolderProcess, ReadsItsExecutablesFolderAndTheEnvironment) {
  const ScopedVariable home("HOME", "/home/someone");
  const ScopedVariable data_home("XDG_DATA_HOME", "/x/home");
  const ScopedVariable data_dirs("XDG_DATA_DIRS", "/x/a:/x/b");
  const DataEnvironment environment = ProcessDataEnvironment();
  EXPECT_EQ(environment.executable_folder, ExecutableFolder());
  EXPECT_EQ(environment.home, "/home/someone");
  EXPECT_EQ(environment.xdg_data_home, "/x/home");
  EXPECT_EQ(environment.xdg_data_dirs, "/x/a:/x/b");

  // This saves "/x/home" as the old value. Locals are destroyed in reverse order, so that value is
  // put back first and data_home then restores what the process started with.
  const ScopedVariable unset_home("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(ProcessDataEnvironment().xdg_data_home, "");
}

}  // namespace
}  // namespace tovanel::dictionary
