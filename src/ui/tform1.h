// `TForm1`: the program's one window, `Form1`. It builds its controls from their design
// values, routes each click to its handler and is the window the search reports to; the
// logic itself lives in the dictionary and search libraries.
#pragma once

#include "dictionary/datafolder.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/merge.h"
#include "search/searchrun.h"
#include "ui/heldinput.h"
#include "ui/resultbox.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tovanel::ui {

class Announcer;
class ResultSaver;
class RhymeTab;

class TForm1 : public QWidget, public search::SearchView {
 public:
  // The dictionary is loaded from the data folder while the window is built, and an error
  // there goes to the error box before the window is shown; the merge works in the merge
  // folder. A build folder is both.
  explicit TForm1(dictionary::DataFolders folders = dictionary::FindDataFolders());

  // SearchView
  std::u16string PatternBody() const override;
  std::u16string PatternPrefix() const override;
  std::u16string PatternSuffix() const override;
  int FilterIndex() const override;
  std::u16string FilterItemText(int index) const override;
  bool SortChecked() const override;
  void SetCaption(std::u16string_view caption) override;
  void SetResultLines(search::ResultLines lines) override;
  // Delivers the input held back by the polls first, then handles what is pending.
  void ProcessPendingEvents() override;
  // Repaints and notices Esc or a close request; other input waits for the next progress
  // step. Esc cancels with the error box's short message, a close request silently, and the
  // window then closes.
  bool PollCancel() override;

  const dictionary::DictionaryStore& Dictionary() const { return m_dictionary; }

  // Brings back what the user left in the settings (QSettings, organisation and application
  // "tovanel": ~/.config/tovanel/tovanel.conf): the window's size and place, the tab shown
  // last and the rhyme tab's options; from then on closing the window keeps them. The other
  // tabs' controls start as designed. False when no size and place were kept.
  bool RestoreSettings();
  void SaveSettings() const;

  // The controls, under their designer names.
  ResultBox* Memo1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QLineEdit* Edit4;
  QComboBox* ComboBox1;
  QPushButton* Button2;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLineEdit* Edit1;
  QLineEdit* Edit3;
  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button3;
  QLabel* Label3;
  QLabel* Label4;
  QListWidget* FileListBox1;
  QPushButton* Button4;
  QCheckBox* CheckBox1;
  QComboBox* ComboBox2;
  // The rhyme tab, and Ctrl+S.
  RhymeTab* TabSheet3;
  ResultSaver* Saver;
  // Tells a screen reader how each search ended.
  Announcer* Announcer1;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // The title has changed: assistive technology hears the new name, and the end of a
  // search is announced.
  void AnnounceOutcome();

  // The handlers; each is a boundary that hands its errors to the error box. Showing the
  // window and clicking the hidden Button3 do nothing, so neither has a handler.
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button4Click();

  dictionary::DictionaryStore m_dictionary;
  dictionary::DataFolders m_folders;
  dictionary::FileList m_file_list;
  // Searches in progress (one nested in another while events are processed), and a close
  // asked for meanwhile, which cancels the search polling then and waits for the outermost
  // search to end.
  int m_running_searches = 0;
  bool m_close_pending = false;
  bool m_remembers = false;  // RestoreSettings was called: closing keeps the settings
  HeldInput m_held_input;
};

}  // namespace tovanel::ui
