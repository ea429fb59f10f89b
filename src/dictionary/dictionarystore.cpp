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
  std::string bytes = ReadFileBytes(path);
  if (!IsJoinedText(bytes)) bytes = JoinLines(SplitLines(bytes));
  const auto loaded = Clock::now();
  auto text = std::make_shared<const std::u16string>(DecodeShiftJis(bytes));
  if (timings != nullptr) {
    timings->loading = ms(start, loaded);
    timings->converting = ms(loaded, Clock::now());
  }
  return text;
}

}  // namespace tovanel::dictionary
