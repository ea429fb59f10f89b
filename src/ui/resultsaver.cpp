/*
 * Writes the result box's text to a file the user picks, through an action on the window that
 * Ctrl+S triggers. The constructor sets a file dialog as the chooser; Save asks whatever chooser
 * is set by then and stops if the path comes back empty.
 */
#include "ui/resultsaver.h"

#include "dictionary/fileio.h"
#include "ui/application.h"
#include "ui/resultbox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QWidget>

namespace tovanel::ui {

ResultSaver::ResultSaver(QWidget* window, const ResultBox* box)
    : QObject(window),
      SaveAction(new QAction(QStringLiteral("結果を保存"), window)),
      m_window(window),
      m_box(box) {
  m_choose = [this] {
    return QFileDialog::getSaveFileName(m_window, QStringLiteral("結果を保存"),
                                        QDir::home().filePath(QStringLiteral("tovanel.txt")),
                                        QStringLiteral("テキスト (*.txt);;すべて (*)"));
  };
  SaveAction->setShortcut(QKeySequence::Save);
  SaveAction->setShortcutContext(Qt::WindowShortcut);
  window->addAction(SaveAction);
  connect(SaveAction, &QAction::triggered, this, &ResultSaver::Save);
}

void ResultSaver::Save() {
  RunHandler([this] {
    const QString path = m_choose();
    if (path.isEmpty()) return;
    // The path is put in the encoding the system uses for file names, the text in UTF-8.
    dictionary::ReplaceFile(QFile::encodeName(path).toStdString(), m_box->Text().toStdString(),
                            dictionary::Wording::kWithReason);
  });
}

}  // namespace tovanel::ui
