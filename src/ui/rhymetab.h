// `RhymeTab`: the tab 韻検索, rhymes by sound. A field for a word or a lyric line, the analysis
// of what is typed (its morae, key and mora count), the kind of match and its filters. While
// the live option is on, results follow the field shortly after the last key press; the
// reading and the search run on a worker thread, so the window never waits for them. The
// results and the notebook (ネタ帳) are shown in the window's result box.
#pragma once

#include "rhyme/verse.h"

#include "dictionary/dictionarystore.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace tovanel::rhyme {
struct RhymeOptions;
enum class MatchKind;
class WordList;
}  // namespace tovanel::rhyme

namespace tovanel::ui {

class LyricSheet;
class ResultBox;
class RhymeSearcher;
struct IndexImageTarget;
struct RhymeOutcome;

class RhymeTab : public QWidget {
  Q_OBJECT

 public:
  // `dictionary` is read at each search, so a replaced dictionary is searched from then on;
  // `dictionary_path` is its file, beside which its commonness file lies. `results` is the
  // window's result box; `notebook_path` the notebook's file.
  RhymeTab(const dictionary::DictionaryStore& dictionary, std::string dictionary_path,
           ResultBox* results, std::string notebook_path, QWidget* parent = nullptr);
  ~RhymeTab() override;

  // Puts the tab's controls, in their order, between `before` and `after` in the window's
  // focus chain.
  void PlaceInTabOrder(QWidget* before, QWidget* after);

  // The search button and Enter in the field: searches now, whatever the live option.
  void SearchNow();
  // The notebook button: shows the notebook's rows in the result box.
  void ShowNotebook();
  // Ctrl+D and the result box's menu: adds the rows the selection touches (or the caret's
  // row) to the notebook.
  void AddSelectedRows();

  // The list the controls ask for: with the controls as they start, the list of
  // `tovanel-cli rhyme` without options. Each control stands for one of its options: 韻の種類
  // --tail/--head/--exact, 拍一致 N, 並び順 一致の長さ --strict, 拍数 --mora, ん・っを無視
  // --ignore-nq, よく使う語だけ off --all, 卑語・差別語も --vulgar, 2語の組み合わせ --pairs.
  rhyme::RhymeOptions Options() const;

  // The word list a sounds-like search (似た音) ranks instead of the dictionary: read from
  // `path` (a RhymeError names the file and line it cannot read, and the list in use stays),
  // made the current list, put first among the recent lists, and 似た音 chosen.
  void LoadWordList(const QString& path);
  // Back to the dictionary; the recent lists stay.
  void ClearWordList();
  // The current list's file ("" for the dictionary) and the lists loaded lately, newest first.
  QString WordListPath() const { return m_words_path; }
  QStringList RecentWordLists() const { return m_recent_lists; }
  // The options' controls, kept in and taken back from the user's settings.
  void SaveSettings(QSettings& settings) const;
  void RestoreSettings(const QSettings& settings);
  // No live search waits for its delay and the worker has nothing left to do: once the
  // outcomes it posted have been handled, nothing more changes by itself.
  bool Settled() const;

  // The sheet button and Ctrl+L: a new lyric sheet, with the file `path` in it unless it is
  // empty (a read error goes to the caller). The sheet closes with the window.
  LyricSheet* OpenSheet(const QString& path = {});
  // Enter or a double-click on a result row: its word becomes the query. Rows that are no
  // result (a mora-count heading) do nothing.
  void FollowRow(std::size_t line);
  // Alt+Left / Alt+Right and the mouse's back and forward buttons: the queries followed.
  void GoBack();
  void GoForward();

  // The controls, in their tab order.
  QLineEdit* RhymeEdit;
  QComboBox* KindBox;
  QSpinBox* MatchBox;
  QComboBox* OrderBox;
  QPushButton* SearchButton;
  QPushButton* NotebookButton;
  QSpinBox* MinMoraBox;
  QSpinBox* MaxMoraBox;
  QCheckBox* IgnoreNqBox;
  QCheckBox* CommonBox;
  QCheckBox* VulgarBox;
  QCheckBox* PairsBox;
  QCheckBox* LiveBox;
  QCheckBox* GroupBox;
  QPushButton* SheetButton;
  // 語リスト: its menu opens a list, one of the recent ones, or goes back to the dictionary.
  QPushButton* WordListButton;
  QMenu* WordListMenu;
  // Not in the tab order: the analysis of the field's text.
  QLabel* AnalysisLabel;
  // Ctrl+D, also in the result box's context menu.
  QAction* AddToNotebookAction;
  QAction* OpenSheetAction;
  QAction* BackAction;
  QAction* ForwardAction;

 signals:
  // Results of a search went into the result box: the query, and the number of results.
  void ResultsShown(const QString& query, qulonglong total);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void TextEdited();
  void OptionsChanged();
  // What 0 in MatchBox means depends on the order: the score's least agreement, or all.
  void ShowMatchDefault();
  void StartSearch(bool explicit_search);
  void Deliver(const std::shared_ptr<RhymeOutcome>& outcome);
  // Makes the field's text the current place in the history of queries.
  void Remember();
  void ShowQuery(const QString& query);
  void ShowWordList();
  void FillWordListMenu();

  const dictionary::DictionaryStore& m_dictionary;
  std::string m_dictionary_path;
  std::string m_costs_path;
  // Where an index built for the dictionary's text is kept: made once per text.
  std::shared_ptr<const IndexImageTarget> ImageTarget();
  std::shared_ptr<const IndexImageTarget> m_image_target;
  dictionary::SharedText m_image_target_text;
  ResultBox* m_results;
  std::string m_notebook_path;
  QTimer m_live_timer;
  // What a late outcome is checked against: a key press makes every earlier reading stale,
  // and (live) every earlier search; leaving the tab or showing the notebook, every search.
  std::uint64_t m_analysis_generation = 0;
  std::uint64_t m_search_generation = 0;
  // The search started by the button or Enter, whose failure goes to the error box.
  std::uint64_t m_explicit_search = 0;
  bool m_prepared = false;
  std::shared_ptr<const rhyme::WordList> m_words;
  QString m_words_path;
  QStringList m_recent_lists;
  QStringList m_history;
  int m_history_at = -1;
  // Last: its worker must stop before the rest goes.
  std::unique_ptr<RhymeSearcher> m_searcher;
};

// The characters of a rhyme row (rhymesearcher.h's RhymeRow) whose morae agree with the
// query: the last (head: first) matching morae of its reading.
//   ("らーめん\tラーメン\t4拍\t2/4", Tail) ⇒ {{2, 4}}  "めん"
//   ("まま えん\tママ + 円\t4拍\t3/4", Tail) ⇒ {{1, 5}}  "ま えん"
std::vector<std::pair<std::size_t, std::size_t>> AgreeingSpans(std::u16string_view row,
                                                               rhyme::MatchKind kind);

}  // namespace tovanel::ui
