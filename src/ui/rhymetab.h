// `RhymeTab`: the tab 韻検索, rhymes by sound. A field for a word or a lyric line, the analysis
// of what is typed (its morae, key and mora count), the kind of match and its filters. While
// the live option is on, results follow the field shortly after the last key press; the
// reading and the search run on a worker thread, so the window never waits for them. The
// results and the notebook (ネタ帳) are shown in the window's result box.
#pragma once

#include "dictionary/dictionarystore.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tovanel::rhyme {
struct RhymeOptions;
}

namespace tovanel::ui {

class ResultBox;
class RhymeSearcher;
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

  rhyme::RhymeOptions Options() const;
  // No live search waits for its delay and the worker has nothing left to do: once the
  // outcomes it posted have been handled, nothing more changes by itself.
  bool Settled() const;

  // The controls, in their tab order.
  QLineEdit* RhymeEdit;
  QComboBox* KindBox;
  QSpinBox* MatchBox;
  QPushButton* SearchButton;
  QPushButton* NotebookButton;
  QSpinBox* MinMoraBox;
  QSpinBox* MaxMoraBox;
  QCheckBox* IgnoreNqBox;
  QCheckBox* CommonBox;
  QCheckBox* PairsBox;
  QCheckBox* LiveBox;
  // Not in the tab order: the analysis of the field's text.
  QLabel* AnalysisLabel;
  // Ctrl+D, also in the result box's context menu.
  QAction* AddToNotebookAction;

 signals:
  // Results of a search went into the result box: the query, and the number of results.
  void ResultsShown(const QString& query, qulonglong total);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void TextEdited();
  void OptionsChanged();
  void StartSearch(bool explicit_search);
  void Deliver(const std::shared_ptr<RhymeOutcome>& outcome);

  const dictionary::DictionaryStore& m_dictionary;
  std::string m_dictionary_path;
  std::string m_costs_path;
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
  // Last: its worker must stop before the rest goes.
  std::unique_ptr<RhymeSearcher> m_searcher;
};

}  // namespace tovanel::ui
