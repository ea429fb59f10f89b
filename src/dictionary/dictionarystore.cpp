#include "dictionary/dictionarystore.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"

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

}  // namespace tovanel::dictionary
