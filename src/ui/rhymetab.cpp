/*
 * Runs the rhyme search tab: it turns the controls into requests for a RhymeSearcher and shows the
 * outcomes in a result box handed in from outside. A key press posts a reading at once and, with
 * live search on, restarts a short timer; the timer, Enter or the button then posts a search. Two
 * counters, m_analysis_generation and m_search_generation, go up when earlier work is out of date,
 * and Deliver drops what carries an old number. Outcomes come from the worker thread by a queued
 * call, so widgets and counters are touched on the tab's own thread. A query history, a word list
 * for sounds-like searches, the notebook and the saved settings are handled here too.
 */
#include "ui/rhymetab.h"

#include "rhyme/rhymeindex.h"
#include "rhyme/soundslike.h"

#include "dictionary/commonness.h"
#include "search/resultlines.h"
#include "search/searchrun.h"
#include "search/sortranks.h"
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/lyricsheet.h"
#include "ui/notebook.h"
#include "ui/resultbox.h"
#include "ui/rhymesearcher.h"
#include "ui/utf16.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tovanel::ui {

namespace {

// Results follow the field this long after the last key press.
constexpr int kLiveDelayMs = 150;
// The top of all three mora boxes, and the largest mora value RestoreSettings accepts.
constexpr int kMostMorae = 30;

// The kinds of match offered, in the order of the box.
struct Kind {
  const char16_t* label;
  rhyme::MatchKind kind;
  bool like = false;  // the whole sound (soundslike.h), not an end or a start
};
// A row's place here is its index in KindBox and the number SaveSettings stores, so a new order
// would change what saved settings mean. kLikeKind below must stay the index of the row with
// `like` set.
constexpr Kind kKinds[] = {{u"脚韻", rhyme::MatchKind::Tail},
                           {u"頭韻", rhyme::MatchKind::Head},
                           {u"完全一致", rhyme::MatchKind::Exact},
                           {u"似た音", rhyme::MatchKind::Tail, true}};
constexpr int kLikeKind = 3;
// Word lists offered in the recent-lists menu.
constexpr int kMostRecentLists = 8;

// The kind at `index` of the box (the first for none).
const Kind& KindAt(int index) {
  // A combo box with nothing chosen gives -1, which becomes 0; an index of 4 would become 3.
  return kKinds[std::clamp(index, 0, static_cast<int>(std::size(kKinds)) - 1)];
}

// The orders offered: the score's, and matching morae first (--strict).
constexpr int kByScore = 0;
// Both are indexes into OrderBox and follow the order in which BuildControls adds its items.
constexpr int kByMatching = 1;

// The result box's column headings; the column the rows are in the order of is marked.
QStringList Headings(bool by_matching, bool grouped) {
  // One heading for each of the five columns RhymeRow writes. Two marks can show at once: grouped
  // and by score gives 拍▲ and 点▼, as rows go by mora count first and by score within a count.
  return {QStringLiteral("読み"), QStringLiteral("語"),
          grouped ? QStringLiteral("拍▲") : QStringLiteral("拍"),
          by_matching ? QStringLiteral("一致▼") : QStringLiteral("一致"),
          by_matching ? QStringLiteral("点") : QStringLiteral("点▼")};
}
// The words' column gives way where a row is wider than the box.
constexpr int kWordsColumn = 1;

// A spin box shows its special text at its minimum, so 0 means "no choice made" and reads as
// `none`. MatchBox passes an empty text, because ShowMatchDefault sets it according to the order.
QSpinBox* MoraBox(QWidget* parent, const QString& none, const QString& suffix) {
  auto* box = new QSpinBox(parent);
  box->setRange(0, kMostMorae);
  box->setSpecialValueText(none);
  box->setSuffix(suffix);
  return box;
}

QCheckBox* Option(const QString& text, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(checked);
  return box;
}

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // Outside a dialog this only lets Enter press the focused button, as Space does.
  button->setAutoDefault(true);
  return button;
}

// The mora count of a result row: "らーめん\tラーメン\t4拍\t4/4" ⇒ 4; -1 for no result row.
int MoraCountOf(std::u16string_view row) {
  // The third column reads "4拍"; cutting its last UTF-16 unit leaves "4". A heading row or a
  // notebook line without tabs splits into one field and gives -1.
  const QStringList fields = ToQString(row).split(u'\t');
  if (fields.size() < 4) return -1;
  bool ok = false;
  const int count = QStringView(fields[2]).chopped(1).toInt(&ok);
  return ok ? count : -1;
}

// Results by mora count, fewest first, each count under a heading row: "― 4拍 ―".
search::ResultLines GroupedByMoraCount(const search::ResultLines& rows) {
  // Pairs each row's count with its place and sorts by count alone. The sort must be stable: it
  // keeps the search's own order within a count. Rows of 4, 3 and 4 morae come out as heading 3,
  // the second row, heading 4, the first row, the third.
  std::vector<std::pair<int, std::size_t>> order;
  for (std::size_t i = 0; i < rows.Count(); ++i) order.emplace_back(MoraCountOf(rows.Line(i)), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  search::ResultLines grouped;
  // MoraCountOf can give -1, so the start value lies below that and the first row opens a heading
  // whatever its count.
  int heading = -2;
  for (const auto& [count, index] : order) {
    if (count != heading) {
      heading = count;
      // A heading has no tab, so AgreeingSpans marks nothing in it and FollowRow finds no word to
      // follow.
      grouped.Add(ToU16(QStringLiteral("― %1拍 ―").arg(count)));
    }
    grouped.Add(rows.Line(index));
  }
  return grouped;
}

}  // namespace

// Finds the part of a row that rhymes, as [begin, end) offsets. The number before the slash in the
// fourth column says how many morae agree; they are taken from the front of the reading for Head,
// otherwise from its end. The reading is the first column, so an offset in it is an offset in the
// row. A reading of four one-unit morae with "2/4" gives {0, 2} for Head and {2, 4} for Tail.
std::vector<std::pair<std::size_t, std::size_t>> AgreeingSpans(std::u16string_view row,
                                                               rhyme::MatchKind kind) {
  const std::size_t tab = row.find(u'\t');
  if (tab == std::u16string_view::npos) return {};
  const QStringList fields = ToQString(row).split(u'\t');
  if (fields.size() < 4) return {};
  const int matching = QStringView(fields[3]).left(fields[3].indexOf(u'/')).toInt();
  // The morae of the reading, a pair's two readings one after the other.
  const std::u16string_view reading = row.substr(0, tab);
  std::vector<rhyme::TextSpan> morae;
  // Takes the readings apart at spaces and shifts each part's spans by where the part starts. For
  // "まま えん" the parts are 0 to 2 and 3 to 5; then start is 6, past the size of 5, and the loop
  // ends.
  for (std::size_t start = 0; start <= reading.size();) {
    std::size_t end = reading.find(u' ', start);
    if (end == std::u16string_view::npos) end = reading.size();
    for (const rhyme::TextSpan span : rhyme::KanaMoraSpans(reading.substr(start, end - start)))
      morae.push_back({start + span.begin, start + span.end});
    start = end + 1;
  }
  // The clamp keeps the subtraction below from wrapping when the row names more morae than were
  // found. A reading without morae gives 0 and returns before front() and back() are reached.
  const auto count =
      static_cast<std::size_t>(std::clamp<int>(matching, 0, static_cast<int>(morae.size())));
  if (count == 0) return {};
  if (kind == rhyme::MatchKind::Head) return {{morae.front().begin, morae[count - 1].end}};
  // One span from first to last, even across a pair: "まま えん" with all four morae agreeing is
  // marked from 0 to 5, the space included.
  return {{morae[morae.size() - count].begin, morae.back().end}};
}

RhymeTab::RhymeTab(const dictionary::DictionaryStore& dictionary, std::string dictionary_path,
                   ResultBox* results, std::string notebook_path, QWidget* parent)
    : QWidget(parent),
      m_dictionary(dictionary),
      m_dictionary_path(dictionary_path),
      m_costs_path(dictionary::CommonnessFilePath(dictionary_path)),
      m_results(results),
      m_notebook_path(std::move(notebook_path)) {
  // The handlers connected in here use m_searcher, which is made only further down. So
  // BuildControls must give the controls their starting values before it connects their signals.
  BuildControls();
  m_live_timer.setSingleShot(true);
  m_live_timer.setInterval(kLiveDelayMs);
  connect(&m_live_timer, &QTimer::timeout, this,
          [this] { RunHandler([this] { StartSearch(false); }); });
  m_searcher = std::make_unique<RhymeSearcher>([this](RhymeOutcome outcome) {
    auto shared = std::make_shared<RhymeOutcome>(std::move(outcome));
    // The searcher calls this on its worker thread, where no widget may be touched, so the outcome
    // is queued for the tab's thread. The shared pointer lets the closure be copied without
    // copying the rows. With `this` as context, a call still queued when the tab goes is dropped.
    QMetaObject::invokeMethod(
        this, [this, shared] { RunHandler([&] { Deliver(shared); }); }, Qt::QueuedConnection);
  });
}

// The worker's callback uses this tab, so the thread is joined first, while the members and the
// QObject are still whole. This waits for the request in progress.
RhymeTab::~RhymeTab() { m_searcher.reset(); }

// Goes in a fixed order: make the controls and set their starting values, lay them out, then
// connect. A control added later also needs a place in PlaceInTabOrder and, if it is to be
// remembered, in SaveSettings and RestoreSettings.
void RhymeTab::BuildControls() {
  setObjectName(QStringLiteral("TabSheet3"));
  RhymeEdit = new QLineEdit(this);
  QFont field_font = font();
  field_font.setPixelSize(14);
  RhymeEdit->setFont(field_font);
  RhymeEdit->setPlaceholderText(QStringLiteral("語・フレーズ・歌詞の一行、または母音 (OUEん)"));
  KindBox = new QComboBox(this);
  for (const Kind& kind : kKinds) KindBox->addItem(QString::fromUtf16(kind.label));
  KindBox->setCurrentIndex(0);
  MatchBox = MoraBox(this, QString(), QStringLiteral("拍一致"));
  MatchBox->setToolTip(QStringLiteral("合わせる拍の数: 脚韻は末尾から、頭韻は先頭から"));
  OrderBox = new QComboBox(this);
  OrderBox->addItems({QStringLiteral("おすすめ"), QStringLiteral("一致の長さ")});
  OrderBox->setCurrentIndex(kByScore);
  OrderBox->setToolTip(QStringLiteral(
      "おすすめ: 点の高い順 (韻の強さとよく使う語か)\n一致の長さ: 一致する拍の多い順。"
      "拍を飛ばさない"));
  auto* order_label = new QLabel(QStringLiteral("並び順"), this);
  order_label->setBuddy(OrderBox);
  // Reads OrderBox and writes to MatchBox, so both must exist by now.
  ShowMatchDefault();
  SearchButton = Button(QStringLiteral("韻 Search"), this);
  NotebookButton = Button(QStringLiteral("ネタ帳"), this);
  NotebookButton->setToolTip(QStringLiteral("ネタ帳を結果欄に表示 (追加は Ctrl+D)"));
  AnalysisLabel = new QLabel(this);
  // The label shows typed text and error messages; with Qt's automatic format, something like
  // "<b>" in them could be taken as markup.
  AnalysisLabel->setTextFormat(Qt::PlainText);
  AnalysisLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  AnalysisLabel->setFocusPolicy(Qt::NoFocus);
  auto* range_label = new QLabel(QStringLiteral("拍数"), this);
  MinMoraBox = MoraBox(this, QStringLiteral("下限なし"), QStringLiteral("拍"));
  auto* range_dash = new QLabel(QStringLiteral("〜"), this);
  MaxMoraBox = MoraBox(this, QStringLiteral("上限なし"), QStringLiteral("拍"));
  range_label->setBuddy(MinMoraBox);
  IgnoreNqBox = Option(QStringLiteral("ん・っを無視"), false, this);
  CommonBox = Option(QStringLiteral("よく使う語だけ"), true, this);
  CommonBox->setToolTip(QStringLiteral("固有名詞と活用形を除く"));
  VulgarBox = Option(QStringLiteral("卑語・差別語も"), false, this);
  VulgarBox->setToolTip(QStringLiteral("辞書 (EDICT) が卑語・蔑称・差別語とする語も出す"));
  PairsBox = Option(QStringLiteral("2語の組み合わせ"), false, this);
  LiveBox = Option(QStringLiteral("入力中に検索"), true, this);
  GroupBox = Option(QStringLiteral("拍数でまとめる"), false, this);
  GroupBox->setToolTip(QStringLiteral("結果を拍数ごとに見出しを付けて並べる"));
  WordListButton = Button(QString(), this);
  WordListMenu = new QMenu(WordListButton);
  WordListButton->setMenu(WordListMenu);
  ShowWordList();
  SheetButton = Button(QStringLiteral("歌詞シート"), this);
  SheetButton->setToolTip(QStringLiteral("歌詞を書いて韻を確かめるシートを開く (Ctrl+L)"));

  const std::pair<QWidget*, const char16_t*> names[] = {
      {RhymeEdit, u"韻を探す語"},  {KindBox, u"韻の種類"},      {MatchBox, u"一致させる拍の数"},
      {MinMoraBox, u"拍数の下限"}, {MaxMoraBox, u"拍数の上限"},
  };
  for (const auto& [control, name] : names) control->setAccessibleName(QString::fromUtf16(name));
  // The analysis is read as the label's own text, announced as it changes.
  AnalysisLabel->setAccessibleDescription(QStringLiteral("入力の読みと母音"));
  // A combo box is named by its label (its accessible name would be its value).
  auto* kind_label = new QLabel(QStringLiteral("韻の種類"), this);
  kind_label->setBuddy(KindBox);
  // In no layout and never shown: it is there just as the buddy that gives KindBox its name.
  kind_label->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(RhymeEdit, 1);
  for (QWidget* control :
       std::initializer_list<QWidget*>{KindBox, MatchBox, order_label, OrderBox, SearchButton,
                                       NotebookButton, WordListButton, SheetButton})
    top->addWidget(control);
  auto* bottom = new QHBoxLayout;
  for (QWidget* control :
       std::initializer_list<QWidget*>{range_label, MinMoraBox, range_dash, MaxMoraBox, IgnoreNqBox,
                                       CommonBox, VulgarBox, PairsBox, LiveBox, GroupBox})
    bottom->addWidget(control);
  bottom->addStretch(1);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(8, 4, 8, 2);
  rows->setSpacing(2);
  rows->addLayout(top);
  rows->addWidget(AnalysisLabel);
  rows->addLayout(bottom);

  AddToNotebookAction = new QAction(QStringLiteral("ネタ帳に追加"), this);
  AddToNotebookAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  AddToNotebookAction->setShortcutContext(Qt::WindowShortcut);
  // In the result box, so that its context menu offers it and the key works on every tab.
  m_results->addAction(AddToNotebookAction);

  // Window-wide keys, working only while the tab is shown (showEvent, hideEvent).
  auto window_action = [this](const QList<QKeySequence>& keys) {
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    addAction(action);
    return action;
  };
  OpenSheetAction = window_action({QKeySequence(Qt::CTRL | Qt::Key_L)});
  BackAction = window_action({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
  ForwardAction =
      window_action({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
  // The key presses the button, so both ways run the one handler below.
  connect(OpenSheetAction, &QAction::triggered, SheetButton, &QPushButton::click);
  // Written out because OpenSheet takes a path and returns the sheet, and so does not fit the slot
  // type `handled` accepts.
  connect(SheetButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { OpenSheet(); }); });
  // Every slot that can throw hands its error to the error box.
  const auto handled = [this](void (RhymeTab::*slot)()) {
    // The closure holds copies of `this` and the slot, so it still works after BuildControls has
    // returned.
    return [this, slot] { RunHandler([this, slot] { (this->*slot)(); }); };
  };
  connect(BackAction, &QAction::triggered, this, handled(&RhymeTab::GoBack));
  connect(ForwardAction, &QAction::triggered, this, handled(&RhymeTab::GoForward));
  connect(GroupBox, &QCheckBox::toggled, this, handled(&RhymeTab::OptionsChanged));
  // Enter and a double-click on a result row, and the mouse's back and forward buttons.
  m_results->installEventFilter(this);
  // In a scroll area mouse events go to the viewport and key events to the box itself, so both are
  // watched. The filters on the field and on the tab let the mouse's back and forward buttons work
  // there too.
  m_results->viewport()->installEventFilter(this);
  RhymeEdit->installEventFilter(this);
  installEventFilter(this);

  connect(RhymeEdit, &QLineEdit::textChanged, this, handled(&RhymeTab::TextEdited));
  connect(RhymeEdit, &QLineEdit::returnPressed, this, handled(&RhymeTab::SearchNow));
  connect(SearchButton, &QPushButton::clicked, this, handled(&RhymeTab::SearchNow));
  connect(NotebookButton, &QPushButton::clicked, this, handled(&RhymeTab::ShowNotebook));
  connect(AddToNotebookAction, &QAction::triggered, this, handled(&RhymeTab::AddSelectedRows));
  connect(KindBox, &QComboBox::currentIndexChanged, this, [this](int kind) {
    RunHandler([this, kind] {
      // A whole sound has no end to match nor pairs to make.
      const bool like = KindAt(kind).like;
      // Goes together with Options, which sends 0 morae for Exact and for sounds-like and clears
      // strict, ignore_nq and pairs for sounds-like. A control is disabled here where Options
      // would ignore it.
      MatchBox->setEnabled(KindAt(kind).kind != rhyme::MatchKind::Exact && !like);
      for (QWidget* control : std::initializer_list<QWidget*>{OrderBox, IgnoreNqBox, PairsBox})
        control->setEnabled(!like);
      OptionsChanged();
    });
  });
  connect(WordListMenu, &QMenu::aboutToShow, this, handled(&RhymeTab::FillWordListMenu));
  connect(OrderBox, &QComboBox::currentIndexChanged, this, [this] {
    RunHandler([this] {
      // The meaning of 0 in MatchBox depends on the order, so its wording is renewed before the
      // search starts.
      ShowMatchDefault();
      OptionsChanged();
    });
  });
  for (QSpinBox* box : {MatchBox, MinMoraBox, MaxMoraBox})
    connect(box, &QSpinBox::valueChanged, this, handled(&RhymeTab::OptionsChanged));
  for (QCheckBox* box : {IgnoreNqBox, CommonBox, VulgarBox, PairsBox})
    connect(box, &QCheckBox::toggled, this, handled(&RhymeTab::OptionsChanged));
  connect(LiveBox, &QCheckBox::toggled, this, [this](bool live) {
    // Switching it on searches for the text already in the field, since nothing else would until
    // the next change.
    if (live) RunHandler([this] { OptionsChanged(); });
  });
}

void RhymeTab::PlaceInTabOrder(QWidget* before, QWidget* after) {
  // Row by row, left to right.
  QWidget* order[] = {before,       RhymeEdit,      KindBox,        MatchBox,    OrderBox,
                      SearchButton, NotebookButton, WordListButton, SheetButton, MinMoraBox,
                      MaxMoraBox,   IgnoreNqBox,    CommonBox,      VulgarBox,   PairsBox,
                      LiveBox,      GroupBox,       after};
  // Each call puts one control right after the one before it, so the chain has to be built from
  // the front. `before` and `after` are the caller's neighbours on either side of the tab.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Reads the controls afresh at each call. StartSearch uses it for the request, Deliver for
// headings and marks, and an open lyric sheet for its `like` choice.
rhyme::RhymeOptions RhymeTab::Options() const {
  rhyme::RhymeOptions chosen;
  chosen.kind = KindAt(KindBox->currentIndex()).kind;
  // The box keeps its number while it is disabled, so an exact match has to set 0 here; otherwise
  // a leftover 3 would go into the request.
  chosen.morae = chosen.kind == rhyme::MatchKind::Exact ? 0 : MatchBox->value();
  chosen.strict = OrderBox->currentIndex() == kByMatching;
  chosen.ignore_nq = IgnoreNqBox->isChecked();
  chosen.min_morae = MinMoraBox->value();
  chosen.max_morae = MaxMoraBox->value();
  // One box governs both: ticked, it leaves out proper nouns and inflected forms alike.
  chosen.proper = chosen.forms = !CommonBox->isChecked();
  chosen.vulgar = VulgarBox->isChecked();
  chosen.pairs = PairsBox->isChecked();
  if (KindAt(KindBox->currentIndex()).like) {
    // As tovanel-cli rhyme --like takes it: the options of an end or a start do not apply.
    chosen.like = true;
    chosen.morae = 0;
    chosen.strict = chosen.ignore_nq = chosen.pairs = false;
  }
  return rhyme::ListOptions(chosen);
}

void RhymeTab::LoadWordList(const QString& path) {
  // The list is read in full before any member changes, so if reading throws, the tab keeps its
  // former list. Requests already posted hold their own shared pointer and go on with the list
  // they were given.
  auto words = std::make_shared<const rhyme::WordList>(
      rhyme::WordList::Read(QFile::encodeName(path).toStdString()));
  m_words = std::move(words);
  m_words_path = path;
  // Removing before adding moves a known path to the front without a duplicate: loading c from [a,
  // b, c] gives [c, a, b].
  m_recent_lists.removeAll(path);
  m_recent_lists.prepend(path);
  while (m_recent_lists.size() > kMostRecentLists) m_recent_lists.removeLast();
  ShowWordList();
  // Setting a combo box to the index it already has emits no signal, so then the search is asked
  // for directly. Otherwise the change of kind leads to OptionsChanged through its own handler.
  if (KindBox->currentIndex() == kLikeKind) {
    OptionsChanged();
  } else {
    KindBox->setCurrentIndex(kLikeKind);
  }
}

void RhymeTab::ClearWordList() {
  // Drops only the tab's hold on the list; a request in progress keeps its own. The path stays in
  // m_recent_lists, so the menu still offers it.
  m_words.reset();
  m_words_path.clear();
  ShowWordList();
  OptionsChanged();
}

// Goes by m_words_path, where empty means the dictionary, so callers change the path before they
// call this.
void RhymeTab::ShowWordList() {
  WordListButton->setText(
      m_words_path.isEmpty()
          ? QStringLiteral("語リスト")
          : QStringLiteral("語リスト: %1").arg(QFileInfo(m_words_path).fileName()));
  WordListButton->setToolTip(
      m_words_path.isEmpty()
          ? QStringLiteral("似た音を自分の語リスト (1行1語) から探す。いまは辞書から")
          : QStringLiteral("似た音を %1 から探す (%2 語)")
                .arg(QDir::toNativeSeparators(m_words_path))
                .arg(m_words ? m_words->Size() : 0));
}

void RhymeTab::FillWordListMenu() {
  // The menu is built anew each time it is about to open, so changes to the recent lists or the
  // current list need no upkeep here.
  WordListMenu->clear();
  WordListMenu->addAction(QStringLiteral("語リストを開く…"), this, [this] {
    RunHandler([this] {
      const QString path =
          QFileDialog::getOpenFileName(this, QStringLiteral("語リストを開く"), QString(),
                                       QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
      // A cancelled dialog gives an empty path and leaves the current list in use.
      if (!path.isEmpty()) LoadWordList(path);
    });
  });
  if (!m_recent_lists.isEmpty()) WordListMenu->addSeparator();
  for (const QString& path : m_recent_lists) {
    // The path is captured by value because LoadWordList removes and re-adds entries of
    // m_recent_lists, and a reference into that list would not survive it.
    QAction* action = WordListMenu->addAction(QFileInfo(path).fileName(), this, [this, path] {
      RunHandler([&] { LoadWordList(path); });
    });
    action->setToolTip(QDir::toNativeSeparators(path));
    action->setCheckable(true);
    action->setChecked(path == m_words_path);
  }
  WordListMenu->addSeparator();
  QAction* dictionary = WordListMenu->addAction(
      QStringLiteral("辞書から探す"), this, [this] { RunHandler([this] { ClearWordList(); }); });
  // With no list in use the dictionary is searched already, so there is nothing to go back to.
  dictionary->setEnabled(!m_words_path.isEmpty());
}

void RhymeTab::ShowMatchDefault() {
  // Names what 0 means for the search: every mora when the longest match comes first, two or more
  // when the score decides.
  MatchBox->setSpecialValueText(OrderBox->currentIndex() == kByMatching
                                    ? QStringLiteral("全拍一致")
                                    : QStringLiteral("2拍以上"));
}

void RhymeTab::SaveSettings(QSettings& settings) const {
  // Stores each key under "rhyme/", the prefix RestoreSettings puts before the names when it reads
  // them.
  settings.beginGroup(QStringLiteral("rhyme"));
  settings.setValue(QStringLiteral("kind"), KindBox->currentIndex());
  settings.setValue(QStringLiteral("morae"), MatchBox->value());
  settings.setValue(QStringLiteral("order"), OrderBox->currentIndex());
  settings.setValue(QStringLiteral("minMorae"), MinMoraBox->value());
  settings.setValue(QStringLiteral("maxMorae"), MaxMoraBox->value());
  // RestoreSettings has the same table; a box added to one must be added to the other under the
  // same key.
  const std::pair<const char*, QCheckBox*> boxes[] = {
      {"ignoreNq", IgnoreNqBox}, {"common", CommonBox}, {"vulgar", VulgarBox},
      {"pairs", PairsBox},       {"live", LiveBox},     {"group", GroupBox}};
  for (const auto& [key, box] : boxes) settings.setValue(QLatin1String(key), box->isChecked());
  settings.setValue(QStringLiteral("wordList"), m_words_path);
  settings.setValue(QStringLiteral("recentWordLists"), m_recent_lists);
  settings.endGroup();
}

void RhymeTab::RestoreSettings(const QSettings& settings) {
  // What a settings file says is checked as any input: a value out of range, or of another
  // kind, leaves the control as it starts.
  const QString group = QStringLiteral("rhyme/");
  // A missing key gives an invalid value, whose toInt clears `ok`, so a first start changes
  // nothing either. The setters do emit their signals, but OptionsChanged starts no search while
  // the query field is empty.
  const auto number = [&](const char* key, int least, int most, auto set) {
    bool ok = false;
    const int value = settings.value(group + QLatin1String(key)).toInt(&ok);
    if (ok && value >= least && value <= most) set(value);
  };
  number("kind", 0, KindBox->count() - 1, [this](int v) { KindBox->setCurrentIndex(v); });
  number("order", 0, OrderBox->count() - 1, [this](int v) { OrderBox->setCurrentIndex(v); });
  number("morae", 0, kMostMorae, [this](int v) { MatchBox->setValue(v); });
  number("minMorae", 0, kMostMorae, [this](int v) { MinMoraBox->setValue(v); });
  number("maxMorae", 0, kMostMorae, [this](int v) { MaxMoraBox->setValue(v); });
  const std::pair<const char*, QCheckBox*> boxes[] = {
      {"ignoreNq", IgnoreNqBox}, {"common", CommonBox}, {"vulgar", VulgarBox},
      {"pairs", PairsBox},       {"live", LiveBox},     {"group", GroupBox}};
  for (const auto& [key, box] : boxes) {
    const QVariant value = settings.value(group + QLatin1String(key));
    // A missing key would read as false and untick boxes that start ticked, such as CommonBox and
    // LiveBox, so only a stored value is applied.
    if (value.isValid()) box->setChecked(value.toBool());
  }
  // The lists as remembered, those still there; the current one read again.
  const QStringList recent =
      settings.value(group + QStringLiteral("recentWordLists")).toStringList();
  const QString current = settings.value(group + QStringLiteral("wordList")).toString();
  // Kept because LoadWordList below switches the box to the sounds-like kind.
  const int kind = KindBox->currentIndex();
  // Each path goes to the front, so the walk runs backwards to keep the order: from [a, b, c] it
  // adds c, b, then a.
  for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
    if (!QFileInfo(*it).isFile()) continue;
    m_recent_lists.removeAll(*it);
    m_recent_lists.prepend(*it);
  }
  while (m_recent_lists.size() > kMostRecentLists) m_recent_lists.removeLast();
  if (!current.isEmpty()) {
    try {
      LoadWordList(current);
    } catch (const std::exception&) {
      // A list gone or spoilt since: the dictionary, as without one.
      m_words.reset();
      m_words_path.clear();
    }
    // Puts back the kind restored above, so a remembered list does not by itself turn the tab to
    // sounds-like.
    KindBox->setCurrentIndex(kind);
    // Needed after a failed load, where the path was cleared without the button being told.
    ShowWordList();
  }
}

// Both parts are needed: between a key press and its search the worker may be idle while the timer
// still runs. Idle speaks for the worker alone, so an outcome already handed over may still wait
// in the event queue for Deliver.
bool RhymeTab::Settled() const { return !m_live_timer.isActive() && m_searcher->Idle(); }

void RhymeTab::TextEdited() {
  // Raised for an emptied field as well, so a reading still under way cannot fill the label after
  // it is cleared.
  ++m_analysis_generation;
  const bool live = LiveBox->isChecked();
  if (live) {
    // A key press makes a running search stale, whatever it finds.
    ++m_search_generation;
    m_searcher->SetCurrentSearch(m_search_generation);
  }
  const QString text = RhymeEdit->text();
  if (text.trimmed().isEmpty()) {
    m_live_timer.stop();
    AnalysisLabel->clear();
    return;
  }
  RhymeRequest reading;
  reading.query = ToU16(text);
  reading.analysis_generation = m_analysis_generation;
  // A reading goes out at each change without delay. Its search_generation stays 0, which makes it
  // a reading alone.
  m_searcher->Post(std::move(reading));
  // Starting a running timer sets it back to the full delay: keys at 0, 100 and 200 ms give one
  // search, at 350 ms.
  if (live) m_live_timer.start();
}

void RhymeTab::OptionsChanged() {
  if (!LiveBox->isChecked() || RhymeEdit->text().trimmed().isEmpty()) return;
  // Only the search number goes up: the reading depends on the text alone and stays valid when
  // options change.
  ++m_search_generation;
  m_searcher->SetCurrentSearch(m_search_generation);
  m_live_timer.start();
}

void RhymeTab::SearchNow() { StartSearch(true); }

// Every search starts here, by hand or by the timer. The request takes the text, the options and
// the dictionary as they are now, so later changes to the controls do not reach it.
void RhymeTab::StartSearch(bool explicit_search) {
  // A live search still waiting would repeat this one, so it is called off.
  m_live_timer.stop();
  ++m_search_generation;
  m_searcher->SetCurrentSearch(m_search_generation);
  // Lets Deliver tell later whether the user asked for this search or it came from typing, which
  // decides how an error is shown.
  if (explicit_search) m_explicit_search = m_search_generation;
  RhymeRequest request;
  request.query = ToU16(RhymeEdit->text());
  // A search also reads its query, so its outcome can renew the analysis line as long as the text
  // has not changed since.
  request.analysis_generation = m_analysis_generation;
  request.search_generation = m_search_generation;
  request.options = Options();
  request.dictionary_text = m_dictionary.SearchText();
  request.costs_path = m_costs_path;
  request.dictionary_path = m_dictionary_path;
  request.image_target = ImageTarget();
  // Left null for the other kinds, and for sounds-like without a list, which then searches the
  // dictionary.
  if (request.options.like) request.words = m_words;
  m_searcher->Post(std::move(request));
}

// Says where a newly built index is to be kept, and remembers the answer for the current
// dictionary text, null included. Without an image cache or a known source file there is no such
// place and the result is null.
std::shared_ptr<const IndexImageTarget> RhymeTab::ImageTarget() {
  const dictionary::SharedText text = m_dictionary.SearchText();
  if (m_image_target_text == text) return m_image_target;
  m_image_target_text = text;
  m_image_target.reset();
  if (!m_dictionary.Images() || !m_dictionary.Source()) return nullptr;
  // The target holds values of its own, so the worker can use it without reaching into the
  // dictionary store from another thread.
  auto target = std::make_shared<IndexImageTarget>(IndexImageTarget{*m_dictionary.Images(),
                                                                    m_dictionary.SourcePath(),
                                                                    *m_dictionary.Source(),
                                                                    m_dictionary.Image(),
                                                                    {}});
  // An image made anew keeps the sort ranks a sorted search made, if one did.
  if (!target->image) {
    if (const auto ranks = search::KeptRanks(text))
      target->ranks.assign(ranks->Values().begin(), ranks->Values().end());
  }
  m_image_target = std::move(target);
  return m_image_target;
}

// Judges the reading and the search separately, each by its own number. If search 5 arrives when
// the counter is at 6 and the text is unchanged, its reading is shown and its rows are dropped.
void RhymeTab::Deliver(const std::shared_ptr<RhymeOutcome>& outcome) {
  if (outcome->analysis_generation == m_analysis_generation) {
    QString line = ToQString(outcome->analysis);
    for (const std::u16string* note : {&outcome->message, &outcome->commonness_warning}) {
      const QString message = ToQString(*note);
      // A note follows the analysis after "※", or stands alone when the query could not be read.
      if (!message.isEmpty())
        line = line.isEmpty() ? message : line + QStringLiteral("　※ ") + message;
    }
    AnalysisLabel->setText(line);
  }
  // A reading alone carries 0 and ends here whatever the counter holds.
  if (outcome->search_generation == 0 || outcome->search_generation != m_search_generation) return;
  if (outcome->error) {
    // Errors of a search the user started go to the error box; those of a live search are
    // announced instead, so that no box interrupts the typing.
    if (outcome->search_generation == m_explicit_search)
      ReportToErrorBox(outcome->error);
    else
      AnnounceFrom(this, ErrorText(outcome->error));
    return;
  }
  const std::size_t total = outcome->total;
  const rhyme::RhymeOptions options = Options();
  const rhyme::MatchKind kind = options.kind;
  const bool grouped = GroupBox->isChecked();
  // Moving the rows out is fine, as nothing reads them from the outcome afterwards. Group headings
  // become extra lines, so the caption and ResultsShown use the search's total and not the number
  // of lines.
  search::ResultLines rows = grouped ? GroupedByMoraCount(outcome->rows) : std::move(outcome->rows);
  const bool like = options.like;
  // The marking function holds copies of `kind` and `like`, so the box can call it after Deliver
  // has returned.
  m_results->SetLinesInColumns(std::move(rows),
                               [kind, like](std::u16string_view row) {
                                 // A whole sound agrees throughout, no end of it in particular.
                                 return like ? std::vector<std::pair<std::size_t, std::size_t>>()
                                             : AgreeingSpans(row, kind);
                               },
                               {Headings(options.strict, grouped), kWordsColumn});
  window()->setWindowTitle(ToQString(search::FoundCaption(total)));
  emit ResultsShown(ToQString(outcome->query), total);
}

void RhymeTab::ShowNotebook() {
  RunHandler([this] {
    // A search still under way must not replace the notebook when it ends.
    ++m_search_generation;
    m_searcher->SetCurrentSearch(m_search_generation);
    search::ResultLines lines;
    for (const std::u16string& row : ReadNotebook(m_notebook_path)) lines.Add(row);
    const std::size_t count = lines.Count();
    m_results->SetLines(std::move(lines));
    window()->setWindowTitle(QStringLiteral("Tovanel ネタ帳 %1 items").arg(count));
  });
}

void RhymeTab::AddSelectedRows() {
  RunHandler([this] {
    ResultBox::Position first = std::min(m_results->CursorPosition(), m_results->AnchorPosition());
    ResultBox::Position last = std::max(m_results->CursorPosition(), m_results->AnchorPosition());
    // A selection of whole rows ends at the start of the row after them.
    if (last.line > first.line && last.column == 0) --last.line;
    std::vector<std::u16string> rows;
    for (std::size_t line = first.line; line <= last.line; ++line)
      rows.emplace_back(m_results->Line(line));
    const std::size_t added = AddToNotebook(m_notebook_path, rows);
    window()->setWindowTitle(QStringLiteral("Tovanel ネタ帳に %1 行追加").arg(added));
  });
}

// Opens a sheet, empty when no path is given. The sheet deletes itself when closed, so the
// returned pointer is good only until then.
LyricSheet* RhymeTab::OpenSheet(const QString& path) {
  // A window of its own that closes with the main window.
  auto* sheet = new LyricSheet(m_dictionary.SearchText(), m_costs_path, window());
  // Its panel follows this tab's 似た音 and word list, as they are at each selection.
  sheet->SetPanelChoice([tab = QPointer<RhymeTab>(this)] {
    // The sheet belongs to the window and can ask after this tab is gone; the guarded pointer is
    // null then, and the panel gets the default choice.
    if (!tab) return LyricSheet::PanelChoice{};
    return LyricSheet::PanelChoice{tab->Options().like, tab->m_words};
  });
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  if (!path.isEmpty()) {
    try {
      sheet->OpenFile(path);
    } catch (...) {
      // The sheet was never shown, so no closing would delete it; without this it would linger
      // until the main window goes. The error passes on to the caller.
      delete sheet;
      throw;
    }
  }
  sheet->show();
  return sheet;
}

// Adds the field's text to a history kept as in a browser, with m_history_at as the entry now
// shown.
void RhymeTab::Remember() {
  const QString text = RhymeEdit->text().trimmed();
  if (text.isEmpty()) return;
  if (m_history_at >= 0 && m_history[m_history_at] == text) return;
  // A new query cuts off what lay ahead: with [a, b, c] at index 0, adding d gives [a, d] at index
  // 1.
  m_history.erase(m_history.begin() + (m_history_at + 1), m_history.end());
  m_history << text;
  m_history_at = static_cast<int>(m_history.size()) - 1;
}

void RhymeTab::ShowQuery(const QString& query) {
  // Setting the text runs TextEdited, which may start the timer; SearchNow stops it again, so one
  // search is posted. The history is left alone, because the callers have already moved
  // m_history_at.
  RhymeEdit->setText(query);
  SearchNow();
}

void RhymeTab::FollowRow(std::size_t line) {
  if (line >= m_results->LineCount()) return;
  const QString word = RhymeRowWord(ToQString(m_results->Line(line)));
  if (word.isEmpty()) return;
  // Called before and after the change: the first call keeps a typed query so that going back
  // finds it, the second adds the word followed. Typing A and following B gives [A, B] at index 1.
  Remember();
  RhymeEdit->setText(word);
  Remember();
  SearchNow();
}

void RhymeTab::GoBack() {
  // Keeps a typed query before leaving it: with [a, b] at b and c in the field, the history
  // becomes [a, b, c] and the step leads to b.
  Remember();
  if (m_history_at <= 0) return;
  --m_history_at;
  ShowQuery(m_history[m_history_at]);
}

// Does not call Remember as GoBack does, since for a changed field that would erase the entries
// ahead.
void RhymeTab::GoForward() {
  // After a query typed by hand there is nothing ahead.
  if (m_history_at < 0 || m_history_at + 1 >= static_cast<int>(m_history.size()) ||
      RhymeEdit->text().trimmed() != m_history[m_history_at])
    return;
  ++m_history_at;
  ShowQuery(m_history[m_history_at]);
}

bool RhymeTab::eventFilter(QObject* watched, QEvent* event) {
  // The watched result box is used by other tabs as well, so its events count here only while this
  // tab is shown.
  if (!isVisible()) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    const auto button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
      button == Qt::BackButton ? GoBack() : GoForward();
      // The press is consumed, so the control under the mouse does not act on it too.
      return true;
    }
  }
  // Following applies to rhyme results only, which the box shows in columns.
  if (!m_results->InColumns()) return false;
  if (watched == m_results && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      FollowRow(m_results->CursorPosition().line);
      return true;
    }
  }
  if (watched == m_results->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The box places its caret on the row first.
    QTimer::singleShot(0, this, [this] { FollowRow(m_results->CursorPosition().line); });
  }
  // A double-click is passed on as well: the box needs it to place the caret that the queued
  // FollowRow reads.
  return false;
}

void RhymeTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, for instance when a minimised window
  // returns. The focus then stays where the user left it.
  if (event->spontaneous()) return;
  for (QAction* action : {OpenSheetAction, BackAction, ForwardAction}) action->setEnabled(true);
  RhymeEdit->setFocus();
  if (!m_prepared) {
    // The index and MeCab are made ready while the user starts typing.
    m_prepared = true;
    // Done once, at the first showing. If the dictionary's text is replaced later, the next search
    // that needs the index builds it anew.
    m_searcher->Prepare(m_dictionary.SearchText(), m_costs_path, ImageTarget());
  }
}

void RhymeTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising the window does not count as leaving the tab, so a search under way may still show
  // its results.
  if (event->spontaneous()) return;
  for (QAction* action : {OpenSheetAction, BackAction, ForwardAction}) action->setEnabled(false);
  // Results arriving after the user turned to another tab must not replace its results.
  m_live_timer.stop();
  // The analysis number stays as it is: a reading that arrives late changes only this tab's own
  // label.
  ++m_search_generation;
  m_searcher->SetCurrentSearch(m_search_generation);
}

}  // namespace tovanel::ui
