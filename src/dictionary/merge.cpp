#include "dictionary/merge.h"

#include "dictionary/encoding.h"
#include "dictionary/errors.h"

#include <unicode/ucol.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace tovanel::dictionary {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

// "*.*" matches every name, as it does in the file dialogs users know; other masks are
// shell patterns compared without regard to case: "*.dic" takes "X.DIC" and "a.b.dic".
bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*" || mask == "*") return true;
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// A plain file, following symlinks; a dangling symlink counts too, since it is an entry
// that is no folder (opening it then fails like any unreadable file). Folders, FIFOs,
// sockets and devices are not listed: reading a FIFO would block the merge.
bool IsListedFile(int dir_fd, const char* name) {
  struct stat info {};
  if (::fstatat(dir_fd, name, &info, 0) == 0) return S_ISREG(info.st_mode);
  return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// A directory entry of that path exists and is not a folder (a dangling symlink exists).
bool FileExists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
  return ::lstat(path.c_str(), &info) == 0;
}

// Alphabetical order without regard to case, by the Japanese collation (which orders
// Latin letters alphabetically and kana by the syllabary); names that collate equal
// ("a.dic", "A.dic") are ordered by their bytes, so the order never depends on the folder.
void SortNames(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open("ja", &status));
  if (U_FAILURE(status)) throw std::runtime_error("no Japanese collation");
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  std::vector<std::pair<std::string, std::string>> keyed;  // sort key, name
  keyed.reserve(names.size());
  for (auto& name : names) {
    const std::u16string text = Utf8ToUtf16(name);
    const auto* chars = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string key(64, '\0');
    int32_t needed =
        ucol_getSortKey(collator.get(), chars, length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (static_cast<std::size_t>(needed) > key.size()) {
      key.resize(static_cast<std::size_t>(needed));
      needed =
          ucol_getSortKey(collator.get(), chars, length, reinterpret_cast<uint8_t*>(key.data()),
                          static_cast<int32_t>(key.size()));
    }
    key.resize(static_cast<std::size_t>(needed));
    keyed.emplace_back(std::move(key), std::move(name));
  }
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace

void FileList::SetDirectory(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) throw InOutError(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) throw InOutError(errno);
      break;
    }
    // Names beginning with "." are the hidden files (and "." and "..").
    if (entry->d_name[0] == '.') continue;
    std::string name = entry->d_name;
    if (MatchesMask(name, m_mask) && IsListedFile(::dirfd(dir.get()), entry->d_name)) {
      names.push_back(std::move(name));
    }
  }
  SortNames(names);
  m_items = std::move(names);
}

void MakeDictionary(DictionaryStore& store, FileList& file_list,
                    const std::string& executable_folder) {
  StringList& lines = store.Lines();
  const std::string override_path = executable_folder + "dic.txt";
  if (FileExists(override_path)) {
    // A failed load leaves the lines empty and the text from before the click.
    lines.Clear();
    try {
      WithinMemory(OutOfMemoryError::File(override_path), [&] {
        lines.LoadFromFile(override_path);
        store.SetText(lines.Text());
      });
    } catch (...) {
      lines.Clear();
      throw;
    }
    return;
  }

  file_list.SetMask("*.dic");
  // The folder is listed by its path: the working directory stays as it is.
  const std::string merge_folder = executable_folder + "dic3";
  file_list.SetDirectory(merge_folder);

  // The text is built here and handed to the store once, because each SetText converts
  // the whole text for the search; a failed input still leaves the store holding the
  // joined texts of the inputs before it, with the lines empty.
  const OutOfMemoryError merged_too_large = OutOfMemoryError::MergedDictionary();
  std::string text;
  lines.Clear();
  try {
    for (const std::string& name : file_list.Items()) {
      const std::string input = merge_folder + "/" + name;
      lines.Clear();
      WithinMemory(OutOfMemoryError::File(input), [&] { lines.LoadFromFile(input); });
      WithinMemory(merged_too_large, [&] { text += lines.Text(); });
    }
    WithinMemory(merged_too_large, [&] { lines.SetText(text); });
  } catch (...) {
    lines.Clear();
    try {
      store.SetText(std::move(text));
    } catch (const std::bad_alloc&) {
      // Not even the text so far fits: the store keeps the dictionary from before the click.
    }
    throw;
  }
  try {
    WithinMemory(merged_too_large, [&] { store.SetText(std::move(text)); });
  } catch (...) {
    lines.Clear();  // the store keeps the dictionary from before the click
    throw;
  }
  ReplaceFile(executable_folder + "dic_uni.txt", store.Text());
}

}  // namespace tovanel::dictionary
