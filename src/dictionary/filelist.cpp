#include "dictionary/filelist.h"

#include "dictionary/collator.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"

#include <unicode/ucol.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace tovanel::dictionary {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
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

// Alphabetical order without regard to case, by the Japanese collation (which orders
// Latin letters alphabetically and kana by the syllabary); names that collate equal
// ("a.dic", "A.dic") are ordered by their bytes, so the order never depends on the folder.
void SortNames(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  const Collator collator = OpenJapaneseCollator();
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

}  // namespace tovanel::dictionary
