#include "ui/iconname.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef TOVANEL_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

#include <cstdint>

namespace tovanel::ui {

void SetIconName(QWidget* window, const QString& name) {
  window->setWindowIconText(name);
#ifdef TOVANEL_HAVE_XCB
  // Other platforms may answer for X11 too (offscreen does) without an xcb window.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr ||
      !window->testAttribute(Qt::WA_WState_Created))
    return;
  // WM_ICON_NAME is a STRING property: Latin-1.
  const QByteArray latin1 = name.toLatin1();
  xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_ICON_NAME,
                      XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(latin1.size()),
                      latin1.constData());
  xcb_flush(x11->connection());
#endif
}

}  // namespace tovanel::ui
