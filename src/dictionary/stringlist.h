// A list of byte-string lines with the splitting and joining rules every list of the
// program follows, and its file operations. Bytes pass unchanged: no encoding is assumed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovanel::dictionary {

// Splitting rule: CR LF, a lone CR or a lone LF ends a line; a zero byte ends the text;
// a final line break adds no empty line.
//   "a\r\nb"  ⇒ {"a", "b"}      "a\n\rb" ⇒ {"a", "", "b"}
//   "a\r\n"   ⇒ {"a"}           "a\0b"   ⇒ {"a"}          "" ⇒ {}
std::vector<std::string> SplitLines(std::string_view text);

// Joining rule: every line followed by CR LF, the last one too; no lines give "".
std::string JoinLines(const std::vector<std::string>& lines);

class StringList {
 public:
  const std::vector<std::string>& Lines() const { return m_lines; }
  std::size_t Count() const { return m_lines.size(); }
  void Add(std::string line) { m_lines.push_back(std::move(line)); }

  // Reads the whole file in one piece and replaces the content with its lines.
  // Throws FileOpenError (list unchanged) when the file cannot be opened, a folder
  // included, and ReadError when it opened but could not be read to its end.
  void LoadFromFile(const std::string& path);

  // The joined text of the lines.
  std::string Text() const { return JoinLines(m_lines); }

  // Replaces the content with the lines of `text`.
  void SetText(std::string_view text) { m_lines = SplitLines(text); }

  void Clear() { m_lines.clear(); }

  // Creates or empties the file and writes the joined text and nothing else.
  // Throws FileCreateError when it cannot be created, WriteError when not every
  // byte could be written.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<std::string> m_lines;
};

// Reads a whole file in one piece; the errors are those of LoadFromFile.
std::string ReadFileBytes(const std::string& path);

// Writes `bytes` into the already-open descriptor `fd`; throws WriteError when not
// every byte could be written.
void WriteAllBytes(int fd, std::string_view bytes);

}  // namespace tovanel::dictionary
