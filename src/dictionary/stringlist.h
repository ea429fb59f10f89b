// A list of byte-string lines with the splitting and joining rules every list of the
// program follows. Bytes pass unchanged: no encoding is assumed.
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

// Held as its joined text and the start of each line in it: one buffer for the whole
// dictionary instead of one allocation per line.
class StringList {
 public:
  std::size_t Count() const { return m_starts.size(); }
  // Line `index` without its line break.
  std::string_view Line(std::size_t index) const;
  std::vector<std::string> Lines() const;
  void Add(std::string_view line);

  // Reads the whole file in one piece and replaces the content with its lines.
  // Throws FileOpenError (list unchanged) when the file cannot be opened or is no regular
  // file, and ReadError when it opened but could not be read to its end.
  void LoadFromFile(const std::string& path);

  // The joined text of the lines.
  const std::string& Text() const { return m_text; }

  // Replaces the content with the lines of `text`.
  void SetText(std::string text);

  void Clear();

  // Creates or empties the file and writes the joined text and nothing else.
  // Throws FileCreateError when it cannot be created, WriteError when not every
  // byte could be written.
  void SaveToFile(const std::string& path) const;

 private:
  std::string m_text;                 // every line followed by CR LF
  std::vector<std::size_t> m_starts;  // where each line begins in m_text
};

}  // namespace tovanel::dictionary
