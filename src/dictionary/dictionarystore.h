// The searched dictionary in its three forms: the lines as read (`DictionaryLines`), the
// joined Shift-JIS text (`DictionaryText`), and that text in UTF-16, converted once per
// change, which every search runs over.
#pragma once

#include "dictionary/stringlist.h"

#include <memory>
#include <string>

namespace tovanel::dictionary {

class DictionaryStore {
 public:
  DictionaryStore();

  // The load at window creation: the lines are emptied first, then the file is loaded and
  // the text joined. On failure the error propagates with both forms empty.
  void Load(const std::string& path);

  const StringList& Lines() const { return m_lines; }
  StringList& Lines() { return m_lines; }
  const std::string& Text() const { return m_text; }

  // Replaces the text (and its UTF-16 form); the lines stay as they are.
  void SetText(std::string text);

  // The UTF-16 form of Text(). A search holds on to it, so replacing the dictionary while
  // a search runs leaves that search's text intact.
  std::shared_ptr<const std::u16string> SearchText() const { return m_search_text; }

 private:
  StringList m_lines;
  std::string m_text;
  std::shared_ptr<const std::u16string> m_search_text;
};

// Milliseconds spent reading the file (with its line breaks made CR LF) and converting it.
struct LoadTimings {
  double loading = 0;
  double converting = 0;
};

// The text a search runs over, straight from a dictionary file: what Load then SearchText()
// give, without keeping the lines or the Shift-JIS text. Throws as Load does.
std::shared_ptr<const std::u16string> LoadSearchText(const std::string& path,
                                                     LoadTimings* timings = nullptr);

}  // namespace tovanel::dictionary
