#include "rhyme/phrases.h"

#include "dictionary/datafolder.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace tovanel::rhyme {

namespace {

using dictionary::Utf16ToUtf8;
using dictionary::Utf8ToUtf16;

// The line's weight (after its third tab), or none where the line is not of four fields.
std::optional<int> WeightOf(std::string_view line) {
  std::size_t tab = 0;
  for (int field = 0; field < 3; ++field) {
    tab = line.find('\t', tab);
    if (tab == std::string_view::npos) return std::nullopt;
    ++tab;
  }
  int weight = 0;
  const auto [end, error] = std::from_chars(line.data() + tab, line.data() + line.size(), weight);
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return weight;
}

std::string KeyOf(std::u16string_view first, std::u16string_view particle) {
  return Utf16ToUtf8(first) + '\t' + Utf16ToUtf8(particle) + '\t';
}

}  // namespace

PhraseTable PhraseTable::Parse(std::string text) {
  PhraseTable table;
  table.m_text = std::move(text);
  const std::string_view all = table.m_text;
  if (all.size() >= UINT32_MAX) return {};
  std::string_view before;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(at, end - at);
    // Checked once here, so that a search may trust the order and the fields.
    if (!WeightOf(line) || line < before) return {};
    table.m_lines.push_back(static_cast<std::uint32_t>(at));
    before = line;
    at = end + 1;
  }
  return table;
}

const PhraseTable& PhraseTable::ForProcess() {
  static const PhraseTable table = [] {
    try {
      const std::string path = dictionary::FindDataFolders().data + "dic/phrases.tsv";
      if (!std::filesystem::exists(path)) return PhraseTable();
      return Parse(dictionary::ReadFileBytes(path));
    } catch (const std::exception&) {
      // Without the list two-word rhymes are in the order of their rhyme alone, as before.
      return PhraseTable();
    }
  }();
  return table;
}

std::string_view PhraseTable::Line(std::size_t at) const {
  const std::string_view all = m_text;
  const std::size_t start = m_lines[at];
  const std::size_t end = at + 1 < m_lines.size() ? m_lines[at + 1] - 1 : all.size();
  const std::string_view line = all.substr(start, end - start);
  return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

std::size_t PhraseTable::LowerBound(std::string_view key) const {
  std::size_t low = 0;
  std::size_t high = m_lines.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (Line(middle).substr(0, key.size()) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::optional<int> PhraseTable::Find(std::u16string_view first, std::u16string_view particle,
                                     std::u16string_view second) const {
  const std::string key = KeyOf(first, particle) + Utf16ToUtf8(second) + '\t';
  const std::size_t at = LowerBound(key);
  if (at == m_lines.size() || !Line(at).starts_with(key)) return std::nullopt;
  return WeightOf(Line(at));
}

std::optional<int> PhraseTable::Estimate(std::u16string_view first, std::u16string_view particle,
                                         std::u16string_view second) const {
  if (const std::optional<int> found = Find(first, particle, second)) return found;
  if (particle.empty()) return std::nullopt;
  const std::optional<int> before = Find(first, particle, u"");
  const std::optional<int> after = Find(u"", particle, second);
  if (!before || !after) return std::nullopt;
  return *before + *after;
}

void PhraseTable::ForEachAfter(std::u16string_view first, std::u16string_view particle,
                               const std::function<void(std::u16string_view, int)>& visit) const {
  const std::string key = KeyOf(first, particle);
  for (std::size_t at = LowerBound(key); at < m_lines.size(); ++at) {
    const std::string_view line = Line(at);
    if (!line.starts_with(key)) return;
    const std::string_view rest = line.substr(key.size());
    const std::u16string second = Utf8ToUtf16(rest.substr(0, rest.find('\t')));
    if (!second.empty()) visit(second, *WeightOf(line));
  }
}

}  // namespace tovanel::rhyme
