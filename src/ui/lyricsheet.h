// `LyricSheet`: the lyric sheet (歌詞シート), a window of its own for writing a verse. As the
// user writes, a worker reads every changed line (rhyme/verse.h): lines whose endings rhyme
// get one colour and a scheme letter in the margin with the line's mora count, the rhyming
// morae are marked, the strongest internal rhymes underlined, and the word under the cursor
// gets its rhymes in a side panel. A sheet is its file: opened in its encoding, autosaved
// into it (or, untitled, into the user's data folder), never written over another's change.
// The window's jobs live in files of their own: the editor and its margin (sheeteditor),
// the colours (sheetcolours.cpp), the side panel (rhymepanel.cpp), the file
// (sheetstorage.cpp, over sheetfile.h), the PDF (sheetexport.cpp).
#pragma once

#include "rhyme/verse.h"

#include "dictionary/sharedtext.h"
#include "ui/sheeteditor.h"
#include "ui/sheetfile.h"

#include <QColor>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QTextBlock;
class QToolButton;

namespace tovanel::rhyme {
class WordList;
}

namespace tovanel::ui {

class RhymeSearcher;
class SheetHighlighter;
class VerseWorker;
struct RhymeOutcome;
struct VerseOutcome;

class LyricSheet : public QWidget {
  Q_OBJECT

 public:
  // What the sheet searches rhymes in: the dictionary's text and its commonness file.
  LyricSheet(dictionary::SharedText dictionary_text, std::string costs_path,
             QWidget* parent = nullptr);
  ~LyricSheet() override;

  // Opens a text file into the sheet in the encoding it is written in (sheetfile.h) and
  // makes it the sheet's file. Throws Error when it cannot be read, is binary or in no
  // encoding the sheet reads; the sheet is then as it was. Where an earlier session left a
  // recovery copy of it, asks whether to take that.
  void OpenFile(const QString& path);
  // Saves the text in the sheet's encoding and line breaks, atomically; the sheet's file is
  // `path` from then on. Asks before writing over a change made elsewhere and before writing
  // a text its encoding cannot hold as UTF-8. Throws Error when it cannot be written (or the
  // user said no), and the file is then as it was.
  void SaveFile(const QString& path);
  QString FilePath() const { return m_file; }

  // What the side panel lists for the selection: rhymes, or (`like`) words that sound like
  // it, from `words` where that is set, else from the dictionary. Asked at each selection.
  struct PanelChoice {
    bool like = false;
    std::shared_ptr<const rhyme::WordList> words;
  };
  void SetPanelChoice(std::function<PanelChoice()> choice) { m_panel_choice = std::move(choice); }
  // Writes the verse as shown (letters, mora counts, colours) as a PDF page; throws Error
  // when it cannot be written.
  void ExportPdf(const QString& path);
  // Draws the same page onto a printer (or any paged device).
  void Print(QPagedPaintDevice& device);
  const SheetFormat& Format() const { return m_format; }

  // Where the untitled sheet autosaves: $XDG_DATA_HOME/tovanel/sheets/ ("" before its first
  // save); a sheet with a file autosaves into that file.
  QString AutosavePath() const { return m_autosave; }
  // The last autosave could not write the sheet anywhere: closing then asks.
  bool AutosaveFailed() const { return m_autosave_failed; }
  // Where edits go that the sheet's file could not take (another window holds the sheet,
  // the file changed elsewhere, its encoding lacks a character); reopening offers it.
  QString RecoveryPath() const;
  static QString RecoveryPathFor(const QString& file);
  static QString SheetsFolder();
  // The sheets lately written or opened, newest first.
  static QStringList RecentSheets();
  // How the recent list names a sheet: its first line and the date it was written.
  //   "夜明け前の街で — 2026-12-18 06:53"
  static QString RecentName(const QString& path);
  // The open sheet window of `path`, if any.
  static LyricSheet* SheetOf(const QString& path);

  // What the margin shows beside a line: its scheme letter (with ↻ for a repeat), the
  // line's own mora count, the end rhyme's vowels (shortened), the colour of its rhyme
  // (invalid for a line that rhymes with no other), and all of it as words for the tooltip
  // and screen readers.
  using Mark = MarginMark;
  Mark LineMark(int line) const;
  const rhyme::VerseAnalysis& Analysis() const { return m_verse; }
  // The colour of end group `group` and the underline of internal group `group`.
  QColor GroupColour(std::size_t group) const;
  QColor InternalColour(std::size_t group) const;

  // How the sheet asks the user (a message box); tests answer in its place.
  using Asker = std::function<QMessageBox::StandardButton(const QString& text,
                                                          QMessageBox::StandardButtons buttons)>;
  Asker Ask;

  QPlainTextEdit* Editor;
  QLineEdit* FindEdit;
  QToolButton* RecentButton;
  QCheckBox* InternalBox;
  QLabel* WordLabel;
  QListWidget* RhymeList;
  QLabel* Legend;
  QLabel* StatusLabel;

 signals:
  // The analysis of the text as it now stands is shown.
  void AnalysisShown();
  // The rhymes of the word under the cursor are listed.
  void RhymesShown(const QString& word);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void TextChanged();
  void ShowVerse(const std::shared_ptr<VerseOutcome>& outcome);
  // Recolours the lines whose colours the analysis (or 中の韻) changed, and the margin and
  // legend (sheetcolours.cpp).
  void Highlight();
  // The formats of a line as the analysis colours it; none for a line edited since.
  QList<QTextLayout::FormatRange> LineLayers(const QTextBlock& block) const;
  void UpdateTitle();
  void UpdateStatus();
  void FindNext();
  void DescribeCaretLine();
  // True when the line's text is the one the analysis read.
  bool IsCurrent(int line) const;

  // The side panel (rhymepanel.cpp).
  void FollowCursor();
  void ListRhymes(int line, rhyme::TextSpan span, const QString& word);
  void ShowRhymes(const std::shared_ptr<RhymeOutcome>& outcome);
  void ChooseRhyme(QListWidgetItem* item);

  // The file (sheetstorage.cpp). Autosave gives true when the text is safe on disk (in the
  // sheet's file or its recovery copy).
  bool Autosave();
  bool WriteRecovery(const QString& why);
  void TakeFile(const QString& path);
  void FileChangedElsewhere();
  void Open();
  void OpenHereOrInANewSheet(const QString& path);
  void NewSheet();
  void Save();
  void SaveAs();
  void FillRecentMenu();
  void ExportPdfAs();
  void PrintWithDialog();
  // The file's name, or the sheet's first line while it has none.
  QString PageTitle() const;
  // A new sheet window beside this one, owned as this one is.
  LyricSheet* SheetBeside();

  dictionary::SharedText m_dictionary_text;
  std::string m_costs_path;
  rhyme::VerseAnalysis m_verse;
  // Per line of m_verse, its formats (LineLayers).
  std::vector<QList<QTextLayout::FormatRange>> m_line_layers;
  SheetHighlighter* m_highlighter = nullptr;
  std::uint64_t m_generation = 0;
  std::uint64_t m_search_generation = 0;
  std::function<PanelChoice()> m_panel_choice;
  bool m_panel_like = false;  // the list shown is of words that sound alike
  QTimer m_autosave_timer;
  QTimer m_cursor_timer;
  QString m_file;
  SheetFormat m_format;
  FileStamp m_stamp;  // of m_file when last read or written here
  std::unique_ptr<SheetLock> m_lock;
  bool m_held_elsewhere = false;  // another window holds the sheet's lock
  bool m_changed_elsewhere = false;
  QFileSystemWatcher m_watcher;
  QString m_autosave;
  bool m_autosave_failed = false;
  QString m_read_status;
  QString m_save_status;
  // The word whose rhymes are listed: its line and UTF-16 span in it.
  int m_word_line = -1;
  rhyme::TextSpan m_word_span;
  QString m_word;
  // Last: their workers must stop before the rest goes.
  std::unique_ptr<RhymeSearcher> m_searcher;
  std::unique_ptr<VerseWorker> m_worker;
};

// The word of a rhyme row (rhymesearcher.h's RhymeRow), to search or to write: its first
// surface; a pair's two surfaces joined.
//   "とうきょう\t東京・トウキョウ\t4拍\t4/4" ⇒ "東京"    "まま えん\tママ + 円\t..." ⇒ "ママ円"
QString RhymeRowWord(const QString& row);

}  // namespace tovanel::ui
