#include "ui/linestore.h"

namespace tovanel::ui {

void LineStore::MakeReferences() {
  if (m_edited) return;
  m_refs.resize(m_base.Count());
  for (std::size_t i = 0; i < m_refs.size(); ++i) m_refs[i] = i;
  m_refs.push_back(Own(std::u16string()));
  m_edited = true;
}

std::size_t LineStore::Own(std::u16string text) {
  if (m_free.empty()) {
    m_owned.push_back(std::move(text));
    return (m_owned.size() - 1) | kOwned;
  }
  const std::size_t slot = m_free.back();
  m_free.pop_back();
  m_owned[slot] = std::move(text);
  return slot | kOwned;
}

std::u16string& LineStore::Edit(std::size_t index) {
  MakeReferences();
  std::size_t& ref = m_refs[index];
  if (!(ref & kOwned)) ref = Own(std::u16string(m_base.Line(ref)));
  return m_owned[ref & ~kOwned];
}

void LineStore::Insert(std::size_t index, std::vector<std::u16string> lines) {
  MakeReferences();
  std::vector<std::size_t> refs;
  refs.reserve(lines.size());
  for (std::u16string& line : lines) refs.push_back(Own(std::move(line)));
  m_refs.insert(m_refs.begin() + static_cast<std::ptrdiff_t>(index), refs.begin(), refs.end());
}

void LineStore::Erase(std::size_t first, std::size_t last) {
  if (first == last) return;
  MakeReferences();
  for (std::size_t i = first; i < last; ++i) {
    if (!(m_refs[i] & kOwned)) continue;
    const std::size_t slot = m_refs[i] & ~kOwned;
    // Frees the memory too: a removed line may have been long.
    std::u16string().swap(m_owned[slot]);
    m_free.push_back(slot);
  }
  m_refs.erase(m_refs.begin() + static_cast<std::ptrdiff_t>(first),
               m_refs.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace tovanel::ui
