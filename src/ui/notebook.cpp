#include "ui/notebook.h"

#include "dictionary/datafolder.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"
#include "dictionary/stringlist.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace tovanel::ui {

namespace {

const char kFileName[] = "notebook.txt";

}  // namespace

std::string NotebookPath(const char* xdg_data_home, const char* home) {
  dictionary::DataEnvironment environment;
  environment.xdg_data_home = xdg_data_home != nullptr ? xdg_data_home : "";
  environment.home = home != nullptr ? home : "";
  const std::string folder = dictionary::UserFolder(environment);
  return folder.empty() ? folder : folder + kFileName;
}

std::string NotebookPath() {
  return NotebookPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::vector<std::u16string> ReadNotebook(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return {};
  std::vector<std::u16string> rows;
  for (const std::string& line : dictionary::SplitLines(dictionary::ReadFileBytes(path)))
    rows.push_back(dictionary::Utf8ToUtf16(line));
  return rows;
}

std::size_t AddToNotebook(const std::string& path, const std::vector<std::u16string>& rows) {
  if (path.empty()) throw dictionary::FileCreateError("tovanel/notebook.txt");
  std::vector<std::u16string> kept = ReadNotebook(path);
  std::unordered_set<std::u16string> known(kept.begin(), kept.end());
  std::size_t added = 0;
  for (const std::u16string& row : rows) {
    if (row.empty() || !known.insert(row).second) continue;
    kept.push_back(row);
    ++added;
  }
  if (added == 0) return 0;
  std::string bytes;
  for (const std::u16string& row : kept) {
    dictionary::AppendUtf8(bytes, row);
    bytes += '\n';
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw dictionary::FileCreateError(path);
  dictionary::ReplaceFile(path, bytes);
  return added;
}

}  // namespace tovanel::ui
