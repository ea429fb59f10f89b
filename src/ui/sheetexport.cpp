// The lyric sheet shared: the coloured verse as a PDF or on paper, drawn from the same description
// as `tovanel-cli verse --format html` (rhyme/verseview.h).
#include "rhyme/verseview.h"

#include "dictionary/errors.h"
#include "ui/lyricsheet.h"
#include "ui/utf16.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace tovanel::ui {

// Only the last suffix goes: "a.b.txt" gives "a.b". A sheet without a file is named by its first
// line with text, so a blank one gives an empty title.
QString LyricSheet::PageTitle() const {
  return m_file.isEmpty() ? ToQString(FirstLine(ToU16(Editor->toPlainText())))
                          : QFileInfo(m_file).completeBaseName();
}

// The body is drawn from m_verse, not from the editor's text. The document has no page size of its
// own, so Qt fits it to the device's page, and PDF and printer share this path.
void LyricSheet::Print(QPagedPaintDevice& device) {
  const QString title = PageTitle();
  QTextDocument page;
  page.setHtml(QString::fromStdString(
      rhyme::VerseHtml(rhyme::DescribeVerse(m_verse),
                       (title.isEmpty() ? QStringLiteral("歌詞") : title).toStdString())));
  page.print(&device);
}

// The writer's settings come before Print(), which starts the painting.
void LyricSheet::ExportPdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setTitle(PageTitle());
  writer.setCreator(QStringLiteral("Tovanel"));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  Print(writer);
  // QTextDocument::print() returns no result, so the file itself is looked at.
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
    throw Error("PDF " + path.toStdString() + " を書き出せません");
}

void LyricSheet::PrintWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(PageTitle());
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("印刷"));
  if (dialog.exec() != QDialog::Accepted) return;
  Print(printer);
}

// An empty path means the dialog was cancelled; an Error from ExportPdf() passes on to the caller.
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
