// The window's icon name: what a taskbar shows for it, apart from its title, which here is
// the status caption. Qt sets only _NET_WM_ICON_NAME (from QWidget::windowIconText); taskbars
// that read the older WM_ICON_NAME get it here too.
#pragma once

#include <QString>

class QWidget;

namespace tovanel::ui {

// Sets the icon name of top-level `window`; call it again when its native window changes.
void SetIconName(QWidget* window, const QString& name);

}  // namespace tovanel::ui
