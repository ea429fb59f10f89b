// Ctrl+S on the window, whichever tab is in front: the result box's text as it stands, into a
// UTF-8 text file the user names. The file is replaced whole or not at all.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace tovanel::ui {

class ResultBox;

class ResultSaver : public QObject {
 public:
  // The file to write, "" when the user cancelled. The default asks with a file dialog;
  // tests put a chooser of their own.
  using FileNameChooser = std::function<QString()>;

  ResultSaver(QWidget* window, const ResultBox* box);

  void SetFileNameChooser(FileNameChooser chooser) { m_choose = std::move(chooser); }

  // Asks for a file and writes the text; a failure goes to the error box.
  void Save();

  // Ctrl+S, on the window.
  QAction* SaveAction;

 private:
  QWidget* m_window;
  const ResultBox* m_box;
  FileNameChooser m_choose;
};

}  // namespace tovanel::ui
