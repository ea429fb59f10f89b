/*
 * Picks the folder the dictionary is read from and the folder merge files go to.
 * ProcessDataEnvironment gathers the executable's folder and the environment variables into one
 * plain struct, and FindDataFolders works from that struct and the disk alone, so a caller can
 * pass made-up values. It builds an ordered candidate list and takes the first folder holding
 * dic/. Nothing is created here.
 */
#include "dictionary/datafolder.h"

#include "dictionary/executablefolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef TOVANEL_BIN_TO_DATA
// Appended straight to the executable's folder, which already ends with "/", so the value is
// relative and has no leading slash.
#define TOVANEL_BIN_TO_DATA "../share/tovanel"
#endif

namespace tovanel::dictionary {

namespace {

namespace fs = std::filesystem;

// "/usr/bin/../share/tovanel" ⇒ "/usr/share/tovanel/"
std::string Folder(const std::string& path) {
  std::string folder = fs::path(path).lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool HoldsDictionaryFolder(const std::string& folder) {
  // With the error code a missing or unreadable folder gives false instead of an exception, and
  // the search goes on.
  std::error_code error;
  return fs::is_directory(folder + "dic", error);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// "/a:rel:/b/" ⇒ {"/a/tovanel/", "/b/tovanel/"}; no absolute entry gives the default list.
std::vector<std::string> SystemFolders(std::string_view dirs) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  // The bound includes the size, so an empty list still gives one empty entry, which is skipped as
  // not absolute.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string_view dir = dirs.substr(start, end - start);
    if (IsAbsolute(dir)) folders.push_back(Folder(std::string(dir) + "/tovanel"));
    start = end + 1;
  }
  // Recurses once at most, since both default entries are absolute.
  if (folders.empty()) return SystemFolders("/usr/local/share:/usr/share");
  return folders;
}

}  // namespace

std::string UserFolder(const DataEnvironment& environment) {
  if (IsAbsolute(environment.xdg_data_home)) return Folder(environment.xdg_data_home + "/tovanel");
  if (IsAbsolute(environment.home)) return Folder(environment.home + "/.local/share/tovanel");
  return {};
}

DataFolders FindDataFolders(const DataEnvironment& environment) {
  const std::string& executable_folder = environment.executable_folder;
  if (!executable_folder.empty() && HoldsDictionaryFolder(executable_folder))
    return {executable_folder, executable_folder};

  const std::string user_folder = UserFolder(environment);
  std::vector<std::string> candidates;
  if (!executable_folder.empty())
    candidates.push_back(Folder(executable_folder + TOVANEL_BIN_TO_DATA));
  if (!user_folder.empty()) candidates.push_back(user_folder);
  for (std::string& folder : SystemFolders(environment.xdg_data_dirs))
    candidates.push_back(std::move(folder));

  for (const std::string& folder : candidates) {
    // For /usr/bin/ with HOME=/home/u and dic/ only under /usr/share/tovanel/, this returns that
    // folder for data and /home/u/.local/share/tovanel/ for merging.
    if (HoldsDictionaryFolder(folder)) return {folder, user_folder.empty() ? folder : user_folder};
  }
  if (!executable_folder.empty()) return {executable_folder, executable_folder};
  // Without the executable's folder the error can only name a folder of the list; the
  // system folders are never empty.
  const std::string& fallback = user_folder.empty() ? candidates.front() : user_folder;
  return {fallback, fallback};
}

DataEnvironment ProcessDataEnvironment() {
  DataEnvironment environment;
  try {
    environment.executable_folder = ExecutableFolder();
  } catch (const ExecutableFolderError&) {
    // The folders of the XDG rules can still be found without it.
  }
  environment.xdg_data_home = Variable("XDG_DATA_HOME");
  environment.xdg_data_dirs = Variable("XDG_DATA_DIRS");
  environment.home = Variable("HOME");
  return environment;
}

DataFolders FindDataFolders() { return FindDataFolders(ProcessDataEnvironment()); }

// No result is kept here, so each call repeats the lookup.
std::string DefaultDictionaryPath() { return DictionaryFilePath(FindDataFolders().data); }

}  // namespace tovanel::dictionary
