// The lyric sheet shared: the coloured verse as a PDF, drawn from the same description as
// `tovanel-cli verse --format html` (rhyme/verseview.h).
#include "rhyme/verseview.h"

#include "dictionary/errors.h"
#include "ui/lyricsheet.h"
#include "ui/utf16.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace tovanel::ui {

void LyricSheet::ExportPdf(const QString& path) {
  const QString title = m_file.isEmpty() ? ToQString(FirstLine(ToU16(Editor->toPlainText())))
                                         : QFileInfo(m_file).completeBaseName();
  QTextDocument page;
  page.setHtml(QString::fromStdString(
      rhyme::VerseHtml(rhyme::DescribeVerse(m_verse),
                       (title.isEmpty() ? QStringLiteral("歌詞") : title).toStdString())));
  QPdfWriter writer(path);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("Tovanel"));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  page.print(&writer);
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
    throw Error("PDF " + path.toStdString() + " を書き出せません");
}

void LyricSheet::ExportPdfAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("PDF に書き出す"),
      QDir::home().filePath(
          (m_file.isEmpty() ? QStringLiteral("歌詞") : QFileInfo(m_file).completeBaseName()) +
          QStringLiteral(".pdf")),
      QStringLiteral("PDF (*.pdf)"));
  if (!path.isEmpty()) ExportPdf(path);
}

}  // namespace tovanel::ui
