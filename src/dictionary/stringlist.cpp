/*
 * Keeps a list of byte lines as one joined buffer plus the offset where each line starts. Loading
 * reads the file's bytes and hands them to SetText, which either adopts them or splits and rejoins
 * them. Each line in the buffer ends with CR LF, and reading a line back relies on that.
 */
#include "dictionary/stringlist.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/fileio.h"
#include "dictionary/linesplit.h"

namespace tovanel::dictionary {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Without a zero byte, find gives npos and substr keeps the whole text.
  LineSplitter<char> splitter(text.substr(0, text.find('\0')));
  std::string_view line;
  std::size_t start = 0;
  while (splitter.Next(line, start)) lines.emplace_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string text;
  ResizeLarge(text, size);
  // Clearing keeps the capacity, so the appends below need no regrowth.
  text.clear();
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string_view StringList::Line(std::size_t index) const {
  const std::size_t start = m_starts.at(index);
  const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
  return std::string_view(m_text).substr(start, end - start - 2);
}

std::vector<std::string> StringList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) lines.emplace_back(Line(i));
  return lines;
}

void StringList::Add(std::string_view line) {
  m_starts.push_back(m_text.size());
  m_text += line;
  m_text += "\r\n";
}

void StringList::Clear() {
  m_text.clear();
  // clear() alone would keep the old buffer's capacity.
  m_text.shrink_to_fit();
  m_starts.clear();
  m_starts.shrink_to_fit();
}

void StringList::SetText(std::string text) {
  // Most files already have the joined form (CR LF after every line, no zero byte, no other
  // break): then the bytes are kept as they are and only the line starts are found.
  std::vector<std::size_t> starts;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  bool joined = true;
  while (p != end && joined) {
    starts.push_back(static_cast<std::size_t>(p - begin));
    while (p != end && static_cast<unsigned char>(*p) > '\r') ++p;
    while (p != end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    // An unfinished last line fails too: "a\r\nb" is split and rejoined as "a\r\nb\r\n".
    joined = p + 1 < end && p[0] == '\r' && p[1] == '\n';
    p += 2;
  }
  if (joined) {
    m_text = std::move(text);
    m_starts = std::move(starts);
    return;
  }
  const std::vector<std::string> lines = SplitLines(text);
  m_text = JoinLines(lines);
  m_starts.clear();
  m_starts.reserve(lines.size());
  std::size_t start = 0;
  for (const std::string& line : lines) {
    m_starts.push_back(start);
    start += line.size() + 2;
  }
}

void StringList::LoadFromFile(const std::string& path) { SetText(ReadFileBytes(path)); }

void StringList::SaveToFile(const std::string& path) const { WriteFile(path, m_text); }

}  // namespace tovanel::dictionary
