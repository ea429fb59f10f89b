// The notebook (ネタ帳): result rows the user keeps, one a line, in a plain UTF-8 text file in
// the user's data folder. Nothing is written until the user adds a row; each addition
// replaces the file whole, so a failure leaves the earlier notebook as it was.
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

// The rows of the notebook; a notebook never written is empty, not an error. Throws
// FileOpenError or ReadError when the file exists but cannot be read.
std::vector<std::u16string> ReadNotebook(const std::string& path);

// Appends the rows the notebook does not hold yet (empty rows never), creating its folder on
// first use. Returns how many were added; when none, nothing is written. Throws
// FileCreateError or WriteError from the write, the notebook then unchanged.
std::size_t AddToNotebook(const std::string& path, const std::vector<std::u16string>& rows);

}  // namespace tovanel::ui
