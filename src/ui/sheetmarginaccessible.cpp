// The lyric sheet's margin as a screen reader sees it: a list with one item per line, named
// by the line's mark, so that each line's letter, repeat sign and mora count can be read
// without the mouse ("3行目: B, 11拍, 脚韻 a a e N (4拍)"; "4行目" for a line without sound).
// Items are made when asked for and stand for a line number, so they follow the text.
#include "ui/sheeteditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTextDocument>
#include <QWindow>

#include <map>

namespace tovanel::ui {

namespace {

class MarginLineAccessible : public QAccessibleInterface {
 public:
  MarginLineAccessible(SheetEditor* editor, int line) : m_editor(editor), m_line(line) {}

  bool isValid() const override {
    return m_editor != nullptr && m_line < m_editor->document()->blockCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return m_editor != nullptr ? m_editor->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return m_editor != nullptr ? QAccessible::queryAccessibleInterface(m_editor->Margin())
                               : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    if (!isValid() || type != QAccessible::Name) return {};
    const QString description = m_editor->Mark(m_line).description;
    return description.isEmpty() ? QStringLiteral("%1行目").arg(m_line + 1) : description;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = m_editor->MarginLineRect(m_line);
    return local.isEmpty() ? QRect()
                           : QRect(m_editor->Margin()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.readOnly = true;
    state.invisible = m_editor->MarginLineRect(m_line).isEmpty();
    state.offscreen = state.invisible;
    return state;
  }

 private:
  QPointer<SheetEditor> m_editor;
  int m_line;
};

class MarginAccessible : public QAccessibleWidget {
 public:
  MarginAccessible(QWidget* margin, SheetEditor* editor)
      : QAccessibleWidget(margin, QAccessible::List), m_editor(editor) {}
  ~MarginAccessible() override {
    for (const auto& [line, id] : m_lines) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return m_editor->document()->blockCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto found = m_lines.find(index);
    if (found != m_lines.end()) return QAccessible::accessibleInterface(found->second);
    auto* line = new MarginLineAccessible(m_editor, index);
    m_lines.emplace(index, QAccessible::registerAccessibleInterface(line));
    return line;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [line, id] : m_lines)
      if (QAccessible::accessibleInterface(id) == child) return line;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    if (!widget()->rect().contains(local)) return nullptr;
    const int line = m_editor->LineAt(local.y());
    return line < 0 ? nullptr : child(line);
  }

 private:
  SheetEditor* m_editor;
  mutable std::map<int, QAccessible::Id> m_lines;
};

QAccessibleInterface* CreateMarginAccessible(const QString&, QObject* object) {
  auto* margin = qobject_cast<QWidget*>(object);
  if (margin == nullptr || margin->objectName() != QStringLiteral("SheetMargin")) return nullptr;
  auto* editor = dynamic_cast<SheetEditor*>(margin->parentWidget());
  return editor != nullptr ? new MarginAccessible(margin, editor) : nullptr;
}

}  // namespace

void SheetEditor::InstallAccessible() {
  // Installing twice would only ask the same factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(CreateMarginAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace tovanel::ui
