// The UTF-16 dictionary text that searches and the rhyme index run over, shared by everyone
// who holds it: either a string in memory or a view into a mapped dictionary image, kept
// alive by whatever owns those bytes. Used like a pointer to the text: `*text`, `text->size()`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tovanel::dictionary {

class SharedText {
 public:
  // The empty text.
  SharedText() : SharedText(std::u16string()) {}
  // Takes over a text in memory.
  explicit SharedText(std::u16string text)
      : SharedText(std::make_shared<const std::u16string>(std::move(text))) {}
  // A text in memory that others may hold too; null is the empty text.
  SharedText(std::shared_ptr<const std::u16string> text)  // NOLINT(google-explicit-constructor)
      : m_owner(text), m_view(text ? std::u16string_view(*text) : std::u16string_view()) {}
  // `view` lies in memory that `owner` keeps alive (a mapping, say).
  SharedText(std::shared_ptr<const void> owner, std::u16string_view view)
      : m_owner(std::move(owner)), m_view(view) {}

  const std::u16string_view& operator*() const { return m_view; }
  const std::u16string_view* operator->() const { return &m_view; }
  std::u16string_view View() const { return m_view; }

  // The same text, not merely equal contents: what a cache built over a text checks.
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.m_view.data() == b.m_view.data() && a.m_view.size() == b.m_view.size();
  }

 private:
  std::shared_ptr<const void> m_owner;
  std::u16string_view m_view;
};

}  // namespace tovanel::dictionary
