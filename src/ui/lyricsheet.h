// `LyricSheet`: the lyric sheet (歌詞シート), a window of its own for writing a verse. As the
// user writes, a worker reads every changed line (rhyme/verse.h): lines whose endings rhyme
// get one colour, their key and a scheme letter in the margin, the rhyming morae are
// highlighted, and the word under the cursor gets its rhymes in a side panel. The sheet
// autosaves to the user's data folder and opens and saves UTF-8 text files.
#pragma once

#include "rhyme/verse.h"

#include "dictionary/sharedtext.h"

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tovanel::rhyme {
class WordList;
}

namespace tovanel::ui {

class RhymeSearcher;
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

  // Opens a UTF-8 text file into the sheet (a byte-order mark skipped). Throws Error when it
  // cannot be read.
  void OpenFile(const QString& path);
  // Saves the text as UTF-8, atomically; the sheet's file is `path` from then on. Throws
  // Error when it cannot be written, and the file is then as it was.
  void SaveFile(const QString& path);
  QString FilePath() const { return m_file; }

  // What the side panel lists for the selection: rhymes, or (`like`) words that sound like
  // it, from `words` where that is set, else from the dictionary. Asked at each selection.
  struct PanelChoice {
    bool like = false;
    std::shared_ptr<const rhyme::WordList> words;
  };
  void SetPanelChoice(std::function<PanelChoice()> choice) { m_panel_choice = std::move(choice); }

  // Where the sheet autosaves: $XDG_DATA_HOME/tovanel/sheets/ ("" before its first save).
  QString AutosavePath() const { return m_autosave; }
  // The last autosave could not write: closing then asks before dropping the changes.
  bool AutosaveFailed() const { return m_autosave_failed; }
  static QString SheetsFolder();
  // The sheets lately written or opened, newest first.
  static QStringList RecentSheets();

  // What the margin shows beside a line: its scheme letter, its rhyme's key and mora count,
  // and the colour of its rhyme (invalid for a line that rhymes with no other).
  struct Mark {
    QString letter;
    QString text;
    QColor colour;
  };
  Mark LineMark(int line) const;
  const rhyme::VerseAnalysis& Analysis() const { return m_verse; }
  // The colour of group `group` of the analysis.
  QColor GroupColour(std::size_t group) const;

  QPlainTextEdit* Editor;
  QLineEdit* FindEdit;
  QToolButton* RecentButton;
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
  void ShowRhymes(const std::shared_ptr<RhymeOutcome>& outcome);
  void Highlight();
  void UpdateTitle();
  void UpdateStatus();
  // The word under the cursor (or the selection) and where it is; asks for its rhymes when
  // it changed.
  void FollowCursor();
  void ChooseRhyme(QListWidgetItem* item);
  void Autosave();
  void Open();
  void OpenHereOrInANewSheet(const QString& path);
  void Save();
  void SaveAs();
  void FillRecentMenu();
  void FindNext();
  // True when the line's text is the one the analysis read.
  bool IsCurrent(int line) const;

  dictionary::SharedText m_dictionary_text;
  std::string m_costs_path;
  rhyme::VerseAnalysis m_verse;
  std::uint64_t m_generation = 0;
  std::uint64_t m_search_generation = 0;
  std::function<PanelChoice()> m_panel_choice;
  bool m_panel_like = false;  // the list shown is of words that sound alike
  QTimer m_autosave_timer;
  QTimer m_cursor_timer;
  QString m_file;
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
