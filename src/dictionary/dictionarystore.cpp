#include "dictionary/dictionarystore.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"

#include <chrono>

namespace tovanel::dictionary {

DictionaryStore::DictionaryStore() : m_search_text(std::make_shared<const std::u16string>()) {}

void DictionaryStore::Load(const std::string& path) {
  m_lines.Clear();
  SetText({});
  m_lines.LoadFromFile(path);
  SetText(CopyLarge(m_lines.Text()));
}

void DictionaryStore::SetText(std::string text) {
  m_search_text = std::make_shared<const std::u16string>(DecodeShiftJis(text));
  m_text = std::move(text);
}

std::shared_ptr<const std::u16string> LoadSearchText(const std::string& path,
                                                     LoadTimings* timings) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  const auto start = Clock::now();
  const std::string bytes = ReadFileBytes(path);
  const auto loaded = Clock::now();
  // Most files are already in the joined form; the others are decoded again once rewritten.
  bool joined = false;
  std::u16string decoded = DecodeShiftJis(bytes, &joined);
  if (!joined) decoded = DecodeShiftJis(JoinLines(SplitLines(bytes)));
  auto text = std::make_shared<const std::u16string>(std::move(decoded));
  if (timings != nullptr) {
    timings->loading = ms(start, loaded);
    timings->converting = ms(loaded, Clock::now());
  }
  return text;
}

}  // namespace tovanel::dictionary
