#include "dictionary/merge.h"

#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <sys/stat.h>

#include <new>

namespace tovanel::dictionary {

namespace {

// A directory entry of that path exists and is not a folder (a dangling symlink exists).
bool FileExists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

void MakeDictionary(DictionaryStore& store, FileList& file_list,
                    const std::string& executable_folder) {
  StringList& lines = store.LinesToReplace();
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
  const std::string merged_path = executable_folder + "dic_uni.txt";
  ReplaceFile(merged_path, store.Text());
  // Its image replaces any earlier one, so a run over the merged file starts at once.
  // The store then stands for that file, so that what is added to its image later (the rhyme
  // index the window builds over the merged text) goes there too.
  if (store.Images()) {
    if (const auto written =
            WriteImageOf(*store.Images(), merged_path, store.Text(), store.SearchText())) {
      store.TakeWrittenFile(merged_path, *written);
    }
  }
}

}  // namespace tovanel::dictionary
