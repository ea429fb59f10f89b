#include "ui/heldinput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace tovanel::ui {

namespace {

// What a user does, as opposed to what happens to the window: these wait. Enter and leave
// pass, so that the hover state stays true to the pointer, and so does a shortcut override,
// which only asks a widget and changes nothing.
bool IsHeldInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

// A made event is not spontaneous, and Qt gives the focus on a click only for spontaneous ones:
// this does it as Qt would, to the first widget under the pointer that takes the focus by a
// click.
void GiveClickFocus(QObject* receiver, QPointF position) {
  QWidget* widget = qobject_cast<QWidget*>(receiver);
  if (auto* window = qobject_cast<QWindow*>(receiver)) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() != window) continue;
      widget = top->childAt(position.toPoint());
      if (widget == nullptr) widget = top;
    }
  }
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)) {
      widget->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (widget->isWindow()) return;
  }
}

std::function<std::unique_ptr<QEvent>()> MakerOf(const QMouseEvent& e) {
  return [type = e.type(), local = e.position(), scene = e.scenePosition(),
          global = e.globalPosition(), button = e.button(), buttons = e.buttons(),
          modifiers = e.modifiers(), device = e.pointingDevice()] {
    return std::make_unique<QMouseEvent>(type, local, scene, global, button, buttons, modifiers,
                                         device);
  };
}

std::function<std::unique_ptr<QEvent>()> MakerOf(const QWheelEvent& e) {
  return [local = e.position(), global = e.globalPosition(), pixels = e.pixelDelta(),
          angle = e.angleDelta(), buttons = e.buttons(), modifiers = e.modifiers(),
          phase = e.phase(), inverted = e.inverted(), device = e.pointingDevice()] {
    return std::make_unique<QWheelEvent>(local, global, pixels, angle, buttons, modifiers, phase,
                                         inverted, Qt::MouseEventNotSynthesized, device);
  };
}

}  // namespace

bool HeldInput::Poll() {
  QCoreApplication* application = QCoreApplication::instance();
  if (m_depth++ == 0) application->installEventFilter(this);
  QCoreApplication::processEvents();
  if (--m_depth == 0) application->removeEventFilter(this);
  return std::exchange(m_escape, false);
}

void HeldInput::Deliver() {
  while (!m_events.empty()) {
    Held held = std::move(m_events.front());
    m_events.pop_front();
    if (!held.receiver) continue;
    if (held.copy) {
      // notify, not sendEvent: the copy stays spontaneous, as the platform delivered it.
      QCoreApplication::instance()->notify(held.receiver, held.copy.get());
      continue;
    }
    const std::unique_ptr<QEvent> event = held.make();
    if (event->type() == QEvent::MouseButtonPress)
      GiveClickFocus(held.receiver, static_cast<QMouseEvent*>(event.get())->position());
    QCoreApplication::sendEvent(held.receiver, event.get());
  }
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event) {
  if (m_depth == 0 || !IsHeldInput(event->type())) return false;
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    m_escape = true;
    return true;
  }
  // The platform's event lives on its stack only until this returns.
  Held held{watched, nullptr, nullptr};
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      held.make = MakerOf(*static_cast<QMouseEvent*>(event));
      break;
    case QEvent::Wheel:
      held.make = MakerOf(*static_cast<QWheelEvent*>(event));
      break;
    default:
      held.copy.reset(event->clone());
  }
  m_events.push_back(std::move(held));
  return true;
}

}  // namespace tovanel::ui
