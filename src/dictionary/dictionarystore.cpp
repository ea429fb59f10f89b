#include "dictionary/dictionarystore.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <chrono>

namespace tovanel::dictionary {

DictionaryStore::DictionaryStore() : m_search_text(std::make_shared<const std::u16string>()) {}

void DictionaryStore::Load(const std::string& path) {
  m_lines.Clear();
  SetText({});
  try {
    WithinMemory(OutOfMemoryError::File(path), [&] {
      m_lines.LoadFromFile(path);
      SetText(CopyLarge(m_lines.Text()));
    });
  } catch (...) {
    m_lines.Clear();
    throw;
  }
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
  auto loaded = start;
  std::shared_ptr<const std::u16string> text;
  WithinMemory(OutOfMemoryError::File(path), [&] {
    const std::string bytes = ReadFileBytes(path);
    loaded = Clock::now();
    // Most files are already in the joined form; the others are decoded again once rewritten.
    bool joined = false;
    std::u16string decoded = DecodeShiftJis(bytes, &joined);
    if (!joined) decoded = DecodeShiftJis(JoinLines(SplitLines(bytes)));
    text = std::make_shared<const std::u16string>(std::move(decoded));
  });
  if (timings != nullptr) {
    timings->loading = ms(start, loaded);
    timings->converting = ms(loaded, Clock::now());
  }
  return text;
}

}  // namespace tovanel::dictionary
