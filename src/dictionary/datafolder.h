// Where the program's data lies. A build folder or a portable copy keeps it beside the
// executable; an installed program finds it under its prefix's share/tovanel/ or in the XDG
// data folders, and keeps what the merge writes in the user's own data folder.
#pragma once

#include <string>
#include <utility>

namespace tovanel::dictionary {

struct DataFolders {
  DataFolders(std::string data_folder, std::string merge_folder)
      : data(std::move(data_folder)), merge(std::move(merge_folder)) {}
  // One folder that is both, as a build folder or a portable copy is.
  DataFolders(std::string folder)  // NOLINT(google-explicit-constructor): a folder is one.
      : data(folder), merge(std::move(folder)) {}

  // Holds dic/ with the dictionary; ends with "/".
  std::string data;
  // Holds the merge's inputs dic.txt and dic3/ and its output dic_uni.txt; ends with "/".
  std::string merge;
  friend bool operator==(const DataFolders&, const DataFolders&) = default;
};

// What the lookup looks at; an empty string is an unknown or unset value.
struct DataEnvironment {
  std::string executable_folder;  // ends with "/"
  std::string xdg_data_home;      // $XDG_DATA_HOME
  std::string xdg_data_dirs;      // $XDG_DATA_DIRS
  std::string home;               // $HOME
};

// The user's own folder: $XDG_DATA_HOME/tovanel/, else ~/.local/share/tovanel/ (XDG values
// and $HOME count only as absolute paths); "" when neither is known. It holds user data and
// an installed program's merge files.
std::string UserFolder(const DataEnvironment& environment);

// The first of these folders that holds a folder dic/ is the data folder:
//   1. the executable's folder                          a build folder or a portable copy
//   2. <prefix>/share/tovanel/ for an executable in <prefix>/bin/    an installed program
//   3. $XDG_DATA_HOME/tovanel/, by default ~/.local/share/tovanel/
//   4. <dir>/tovanel/ for each <dir> of $XDG_DATA_DIRS, by default /usr/local/share:/usr/share
// XDG values that are not absolute paths are ignored, as the XDG rules ask. When no folder
// holds dic/, the executable's folder is the data folder, so the load's error names the
// place a build expects its dictionary.
// The merge folder is the executable's folder when that is the data folder; otherwise the
// folder of step 3, because an installed program's own folder is read-only.
DataFolders FindDataFolders(const DataEnvironment& environment);

// The running process's: its executable's folder (left unknown when it cannot be found)
// and its environment variables.
DataEnvironment ProcessDataEnvironment();

// The running process's data folders.
DataFolders FindDataFolders();

// "<data folder>dic/naist-jdic_sjis.csv" for the running process: the default dictionary.
std::string DefaultDictionaryPath();

}  // namespace tovanel::dictionary
