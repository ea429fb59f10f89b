// The notebook (ネタ帳): result rows the user keeps, one a line, in a plain text file in the
// user's data folder. Rows are only ever appended, under a lock, so rows written by hand
// (in any encoding) stay as they are and two programs adding at once both keep their rows.
// No Qt here: the file logic is a library of its own, which the window links.
#pragma once

#include <string>
#include <vector>

namespace tovanel::ui {

// "notebook.txt" in the user's data folder (dictionary::UserFolder); "" when that is unknown.
//   ("/x/data", "/home/u") ⇒ "/x/data/tovanel/notebook.txt"
//   ("", "/home/u") or ("relative", "/home/u") ⇒ "/home/u/.local/share/tovanel/notebook.txt"
std::string NotebookPath(const char* xdg_data_home, const char* home);
// The same from the environment.
std::string NotebookPath();

// The rows of the notebook, for showing (bytes that are not UTF-8 show as U+FFFD; the file
// keeps them). A notebook never written is empty, not an error. Throws FileOpenError or
// ReadError when the file exists but cannot be read, OutOfMemoryError when it cannot be held.
std::vector<std::u16string> ReadNotebook(const std::string& path);

// Appends the rows the notebook does not hold yet (empty rows never), creating its folder and
// file on first use; the earlier bytes are never rewritten, a symbolic link is followed and
// the file keeps its mode. Adds from several processes are serialised by an advisory lock
// (flock) on the file. Returns how many rows were added; when none, nothing is written.
// Throws an Error naming the problem when `path` is "" (no data folder is known), and
// FileCreateError or WriteError naming the file and the reason, the notebook then unchanged.
std::size_t AddToNotebook(const std::string& path, const std::vector<std::u16string>& rows);

}  // namespace tovanel::ui
