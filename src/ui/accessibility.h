// What assistive technology sees beyond Qt's defaults: the main window and the lyric sheet
// as frames named by their titles, page tabs that claim the focus only while the tab bar has it,
// and an announcer that tells a screen reader the outcome of a search wherever the focus is.
#pragma once

#include <QString>
#include <QWidget>

namespace tovanel::ui {

// Makes Qt describe the program's windows, tab bars and result boxes through these
// classes; the program calls it once at start, and again does no harm.
void InstallAccessibility();

// An invisible notification: each Announce gives it the text as its name and shows it
// anew, which screen readers speak as they do a notification appearing.
class Announcer : public QWidget {
 public:
  explicit Announcer(QWidget* window);
  void Announce(const QString& text);
};

// Announces `text` through the announcer of `widget`'s window, if it has one.
void AnnounceFrom(QWidget* widget, const QString& text);

}  // namespace tovanel::ui
