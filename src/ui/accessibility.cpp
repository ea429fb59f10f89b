/*
 * Describes tab bars, two named windows and the announcer to assistive technology.
 * InstallAccessibility registers a factory that Qt asks for an object's interface; for a tab bar
 * it gives a TabBarAccessible, which makes the interface of a tab when it is first asked for and
 * keeps its id for later calls. Announcements go another way: AnnounceFrom finds the announcer of
 * the widget's window by object name, and the announcer hides, takes the text as its name and
 * shows again.
 */
#include "ui/accessibility.h"

#include "ui/resultboxaccessible.h"
#include "ui/sheeteditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

#include <map>

namespace tovanel::ui {

namespace {

const QString kAnnouncerName = QStringLiteral("tovanel-announcer");

// One tab of a tab bar. Qt's own tab claims the focus whenever it is the current one, so a
// screen reader heard two focused objects while the focus was in a field.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

  // The object stands for a place, not for a certain tab: after a removal it describes whichever
  // tab has moved to its index, and it is invalid once the index is past the end.
  bool isValid() const override { return m_bar != nullptr && m_index < m_bar->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return m_bar != nullptr ? m_bar->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_bar);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    if (!isValid()) return {};
    // The ampersand marks the shortcut letter, so "&Search" is given as "Search".
    if (type == QAccessible::Name) return m_bar->tabText(m_index).remove(u'&');
    if (type == QAccessible::Description) return m_bar->tabToolTip(m_index);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = m_bar->tabRect(m_index);
    return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const bool current = m_bar->currentIndex() == m_index;
    state.focusable = true;
    state.selectable = true;
    state.selected = current;
    state.focused = current && m_bar->hasFocus();
    state.disabled = !m_bar->isTabEnabled(m_index);
    state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast moves the pointer to the second base class; a plain this, returned as void*, would
    // be read as the wrong type.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleActionInterface: pressing a tab turns to it.
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) m_bar->setCurrentIndex(m_index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Turns null when the bar is destroyed, so an interface still held after that reports itself
  // invalid instead of reading freed memory.
  QPointer<QTabBar> m_bar;
  int m_index;
};

// The tab bar: its tabs, then its scroll buttons.
class TabBarAccessible : public QAccessibleWidget {
 public:
  explicit TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~TabBarAccessible() override {
    // The tabs have no QObject whose end would drop them from Qt's cache, so they are deleted here
    // by id.
    for (const auto& [index, id] : m_tabs) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return Bar()->count() + static_cast<int>(Buttons().size()); }
  QAccessibleInterface* child(int index) const override {
    const int tabs = Bar()->count();
    if (index < 0) return nullptr;
    // With 3 tabs and 2 scroll buttons, 0 to 2 are tabs, 3 and 4 are buttons and 5 gives null;
    // indexOfChild counts the same way.
    if (index >= tabs) {
      const QList<QToolButton*> buttons = Buttons();
      return index - tabs < buttons.size()
                 ? QAccessible::queryAccessibleInterface(buttons[index - tabs])
                 : nullptr;
    }
    const auto found = m_tabs.find(index);
    if (found != m_tabs.end()) return QAccessible::accessibleInterface(found->second);
    auto* tab = new TabAccessible(Bar(), index);
    // Registering hands the object to Qt's cache, which owns it from here; the kept id lets a
    // later call return the same object instead of making a second one.
    m_tabs.emplace(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : m_tabs)
      if (QAccessible::accessibleInterface(id) == child) return index;
    const int button = static_cast<int>(Buttons().indexOf(child->object()));
    return button < 0 ? -1 : Bar()->count() + button;
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name && Bar()->accessibleName().isEmpty())
      return Bar()->tabText(Bar()->currentIndex()).remove(u'&');
    return QAccessibleWidget::text(type);
  }

 private:
  QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
  QList<QToolButton*> Buttons() const {
    return Bar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
  }

  mutable std::map<int, QAccessible::Id> m_tabs;
};

// Null leaves the object to Qt's other factories and its built-in description. Qt asks with the
// object's class name and then with those of its base classes, so a subclass of QTabBar also
// arrives as "QTabBar"; the cast to QTabBar relies on that name.
QAccessibleInterface* CreateAccessible(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  // The main window and the lyric sheet are frames (a plain top-level widget would be a
  // filler), named by their titles as every window is.
  if (widget->isWindow() && (widget->objectName() == QStringLiteral("Form1") ||
                             widget->objectName() == QStringLiteral("LyricSheet")))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (class_name == QStringLiteral("QTabBar"))
    return new TabBarAccessible(static_cast<QTabBar*>(widget));
  if (widget->objectName() == kAnnouncerName)
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The initialiser of a static local runs once, so a later call installs nothing again.
  static const bool installed = [] {
    ResultBoxAccessible::Install();
    SheetEditor::InstallAccessible();
    QAccessible::installFactory(CreateAccessible);
    return true;
  }();
  (void)installed;
}

Announcer::Announcer(QWidget* window) : QWidget(window) {
  setObjectName(kAnnouncerName);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  // Hidden explicitly, so that showing the window does not show it along with the other children.
  hide();
}

void Announcer::Announce(const QString& text) {
  if (!QAccessible::isActive()) return;
  // Showing a visible widget does nothing, so it is hidden first; the name is set before show, so
  // that the notification appears with its new text.
  hide();
  setAccessibleName(text);
  show();
}

void AnnounceFrom(QWidget* widget, const QString& text) {
  // Null when the window has no announcer; the cast passes null through and also turns away
  // another widget of that name.
  QWidget* found = widget->window()->findChild<QWidget*>(kAnnouncerName);
  if (auto* announcer = dynamic_cast<Announcer*>(found)) announcer->Announce(text);
}

}  // namespace tovanel::ui
