#include "ui/tform1.h"

#include "rhyme/rhymeindex.h"

#include "dictionary/executablefolder.h"
#include "search/partsofspeech.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/sortranks.h"
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/iconname.h"
#include "ui/notebook.h"
#include "ui/resultsaver.h"
#include "ui/rhymetab.h"
#include "ui/utf16.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tovanel::ui {

namespace {

enum class Face { kProportional, kFixed };

// A negative height is the character height in pixels; a positive one the cell height,
// internal leading included. The design's faces come first, then free faces of the kind.
QFont DesignFont(Face face, int height) {
  QFont font;
  if (face == Face::kFixed) {
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  } else {
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setStyleHint(QFont::SansSerif);
  }
  if (height < 0) {
    font.setPixelSize(-height);
    return font;
  }
  int pixels = height;
  font.setPixelSize(pixels);
  while (pixels > 1 && QFontMetricsF(font).height() > height + 0.5) font.setPixelSize(--pixels);
  return font;
}

// No button is a default button, yet a focused button is pressed by Enter as by Space.
class Button : public QPushButton {
 public:
  Button(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Keypad Enter comes as Key_Enter with the keypad modifier.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* AutoSizedLabel(const QString& text, QWidget* parent, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// Typing the start of an entry completes the field to it (the completer's work) and
// selects it; text that matches no entry leaves no entry selected. The text and the
// completion's highlight stay as they are.
void SelectEntryWhileTyping(QComboBox* box) {
  QLineEdit* field = box->lineEdit();
  QObject::connect(field, &QLineEdit::textChanged, box, [box, field](const QString& text) {
    const int entry = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry == box->currentIndex()) return;
    const int cursor = field->cursorPosition();
    const int start = field->selectionStart();
    const int length = static_cast<int>(field->selectedText().size());
    const QSignalBlocker quiet(field);
    box->setCurrentIndex(entry);
    if (field->text() != text) field->setText(text);
    if (length > 0 && cursor == start)
      field->setSelection(start + length, -length);
    else if (length > 0)
      field->setSelection(start, length);
    else
      field->setCursorPosition(cursor);
  });
}

}  // namespace

TForm1::TForm1(dictionary::DataFolders folders) : m_folders(std::move(folders)) {
  // The prepared image of the dictionary, unless $TOVANEL_NO_IMAGE turns it off.
  m_dictionary.UseImages(dictionary::ImageCache::ForProcess());
  BuildControls();
  // Once every control exists; an error reaches the error box before the window is shown.
  FormCreate();
}

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tovanel"));
  // The taskbar entry reads "Tovanel" throughout, while the title shows the status.
  SetIconName(this, QStringLiteral("Tovanel"));
  setFont(DesignFont(Face::kProportional, -12));
  resize(843, 653);

  const QFont fixed13 = DesignFont(Face::kFixed, 13);
  const QFont fixed10 = DesignFont(Face::kFixed, 10);
  const QFont proportional14 = DesignFont(Face::kProportional, 14);

  Memo1 = new ResultBox(this);
  Memo1->setFont(fixed13);
  PageControl1 = new QTabWidget(this);
  PageControl1->setDocumentMode(true);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("簡単検索"));
  PageControl1->addTab(TabSheet2, QStringLiteral("正規表現"));
  TabSheet3 = new RhymeTab(m_dictionary, dictionary::DictionaryFilePath(m_folders.data), Memo1,
                           NotebookPath());
  PageControl1->addTab(TabSheet3, QStringLiteral("韻検索"));
  PageControl1->setCurrentWidget(TabSheet1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl1->setFixedHeight(121);
  layout->addWidget(PageControl1);
  layout->addWidget(Memo1, 1);

  Label3 = AutoSizedLabel(
      QStringLiteral("▲ひらがなと母音指定「AIUEO」が入力できます。例）そうめん→OUEん"), TabSheet1,
      8, 56);
  Label3->setFont(fixed10);
  Label3->adjustSize();
  Edit4 = Place(new QLineEdit(TabSheet1), 8, 26, 209, 22);
  Edit4->setFont(proportional14);
  ComboBox1 = Place(new QComboBox(TabSheet1), 224, 26, 153, 22);
  ComboBox1->setFont(proportional14);
  ComboBox1->addItems({
      QStringLiteral("で始まる語"),
      QStringLiteral("で終わる語"),
      QStringLiteral("を含む語"),
      QStringLiteral("で始まる2文字の語"),
      QStringLiteral("で始まる3文字の語"),
      QStringLiteral("で始まる4文字の語"),
      QStringLiteral("で始まる5文字の語"),
      QStringLiteral("で始まる6文字の語"),
      QStringLiteral("で始まる7文字の語"),
      QStringLiteral("で始まる8文字の語"),
      QStringLiteral("で終わる2文字の語"),
      QStringLiteral("で終わる3文字の語"),
      QStringLiteral("で終わる4文字の語"),
      QStringLiteral("で終わる5文字の語"),
      QStringLiteral("で終わる6文字の語"),
      QStringLiteral("で終わる7文字の語"),
      QStringLiteral("で終わる8文字の語"),
  });
  ComboBox1->setMaxVisibleItems(20);
  ComboBox1->setCurrentIndex(0);
  Button2 = Place(new Button(QStringLiteral("Quick Search"), TabSheet1), 480, 21, 161, 33);
  Button3 = Place(new Button(QStringLiteral("Button3"), TabSheet1), 720, -8, 97, 49);
  Button3->hide();
  FileListBox1 = Place(new QListWidget(TabSheet1), 656, 0, 145, 97);
  FileListBox1->hide();
  Button4 = Place(new Button(QStringLiteral("makedic"), TabSheet1), 736, 0, 113, 65);
  Button4->hide();
  CheckBox1 = Place(new QCheckBox(QStringLiteral("結果を50音順に並べ替えて表示"), TabSheet1), 480,
                    64, 161, 17);
  CheckBox1->setFont(DesignFont(Face::kProportional, 10));
  CheckBox1->setChecked(true);
  ComboBox2 = Place(new QComboBox(TabSheet1), 384, 24, 81, 20);
  ComboBox2->setEditable(true);
  // Enter in the field must not add the typed text as an entry.
  ComboBox2->setInsertPolicy(QComboBox::NoInsert);
  for (const std::u16string_view item : search::kPartsOfSpeech) ComboBox2->addItem(ToQString(item));
  ComboBox2->setMaxVisibleItems(8);
  ComboBox2->completer()->setCompletionMode(QCompleter::InlineCompletion);
  ComboBox2->setCurrentIndex(-1);
  ComboBox2->setEditText(QStringLiteral("すべて"));
  SelectEntryWhileTyping(ComboBox2);

  Label2 = AutoSizedLabel(QStringLiteral("m/"), TabSheet2, 11, 50);
  Label1 = AutoSizedLabel(QStringLiteral("/"), TabSheet2, 683, 50);
  Label4 = AutoSizedLabel(QStringLiteral("AIUEOは母音のみ指定のメタキャラクタです。ぽけもん → "
                                         "「OEOん」 とか 「O.Oん」とか指定できます。"),
                          TabSheet2, 104, 72);
  Label4->setFont(fixed10);
  Label4->adjustSize();
  Edit2 = Place(new QLineEdit(ToQString(search::kDefaultPrefix), TabSheet2), 32, 42, 65, 20);
  Edit1 = Place(new QLineEdit(TabSheet2), 104, 38, 505, 26);
  Edit1->setFont(DesignFont(Face::kFixed, 18));
  Edit3 = Place(new QLineEdit(ToQString(search::kDefaultSuffix), TabSheet2), 616, 42, 57, 20);
  Button1 = Place(new Button(QStringLiteral("正規表現 Search"), TabSheet2), 696, 29, 137, 41);

  // What each field is for, as a screen reader announces it.
  Edit4->setAccessibleName(QStringLiteral("検索する語（ひらがなと母音指定 AIUEO）"));
  ComboBox1->setAccessibleName(QStringLiteral("簡単検索の種類"));
  ComboBox2->setAccessibleName(QStringLiteral("品詞の絞り込み"));
  ComboBox2->lineEdit()->setAccessibleName(QStringLiteral("品詞の絞り込み"));
  Edit2->setAccessibleName(QStringLiteral("正規表現の前に付く部分"));
  Edit1->setAccessibleName(QStringLiteral("正規表現の本体（母音指定 AIUEO が使えます）"));
  Edit3->setAccessibleName(QStringLiteral("正規表現の後に付く部分"));
  Memo1->setAccessibleName(QStringLiteral("検索結果"));
  // A combo box is named by its label, which the design does not show.
  for (const auto& [box, name] :
       {std::pair<QComboBox*, const char16_t*>{ComboBox1, u"簡単検索の種類"},
        {ComboBox2, u"品詞の絞り込み"}}) {
    auto* label = new QLabel(QString::fromUtf16(name), TabSheet1);
    label->setBuddy(box);
    label->hide();
  }
  Announcer1 = new Announcer(this);
  for (QWidget* label : std::initializer_list<QWidget*>{Label1, Label2, Label3, Label4})
    label->setFocusPolicy(Qt::NoFocus);
  // The tab area, then each tab's fields in their order, then the result box.
  QWidget* order[] = {PageControl1, Edit4, ComboBox1, Button2, CheckBox1, ComboBox2,
                      Edit1,        Edit2, Edit3,     Button1, Memo1};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  TabSheet3->PlaceInTabOrder(Button1, Memo1);
  Saver = new ResultSaver(this, Memo1);
  Edit4->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

bool TForm1::event(QEvent* event) {
  // The X11 icon name lives on the native window, made anew with each one.
  if (event->type() == QEvent::WinIdChange) SetIconName(this, QStringLiteral("Tovanel"));
  if (event->type() == QEvent::WindowTitleChange) AnnounceOutcome();
  return QWidget::event(event);
}

void TForm1::AnnounceOutcome() {
  if (!QAccessible::isActive()) return;
  const QString title = windowTitle();
  QAccessibleEvent renamed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&renamed);
  // The captions of a search under way are not worth interrupting the user for; its end is.
  static const QRegularExpression kUnderWay(
      QStringLiteral("^Tovanel( search\\.\\.\\.| sort\\.\\.\\.| wait\\.\\.\\.| \\d+%)?$"));
  if (!kUnderWay.match(title).hasMatch()) Announcer1->Announce(title);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (m_running_searches > 0) {
    m_close_pending = true;
    event->ignore();
    return;
  }
  if (m_remembers) SaveSettings();
  event->accept();
}

namespace {

std::unique_ptr<QSettings> UserSettings() {
  return std::make_unique<QSettings>(QStringLiteral("tovanel"), QStringLiteral("tovanel"));
}

}  // namespace

bool TForm1::RestoreSettings() {
  m_remembers = true;
  const std::unique_ptr<QSettings> settings = UserSettings();
  TabSheet3->RestoreSettings(*settings);
  bool ok = false;
  const int tab = settings->value(QStringLiteral("window/tab")).toInt(&ok);
  if (ok && tab >= 0 && tab < PageControl1->count()) PageControl1->setCurrentIndex(tab);
  return restoreGeometry(settings->value(QStringLiteral("window/geometry")).toByteArray());
}

void TForm1::SaveSettings() const {
  const std::unique_ptr<QSettings> settings = UserSettings();
  settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
  settings->setValue(QStringLiteral("window/tab"), PageControl1->currentIndex());
  TabSheet3->SaveSettings(*settings);
}

void TForm1::FormCreate() {
  RunHandler([this] {
    m_dictionary.Load(dictionary::DictionaryFilePath(m_folders.data));
    // Sorted searches then order their lines by the image's ranks,
    // and the rhyme index is the image's when it keeps one.
    if (m_dictionary.Image()) {
      search::KeepImageRanks(m_dictionary.SearchText(), *m_dictionary.Image());
      rhyme::RhymeIndex::OfferImage(*m_dictionary.Image());
    }
  });
}

void TForm1::Button1Click() {
  RunHandler([this] {
    struct Running {
      int& count;
      explicit Running(int& c) : count(c) { ++count; }
      ~Running() { --count; }
    } running(m_running_searches);
    try {
      search::RunSearch(*this, m_dictionary.SearchText());
    } catch (const search::SearchCancelled&) {
      if (!m_close_pending) throw;
    }
  });
  if (m_running_searches > 0) return;
  // Once the outermost search has ended, however it ended (and after its error box): the
  // close asked for meanwhile, or else the input still held back, as the next events.
  if (m_close_pending)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  else if (!m_held_input.Empty())
    QMetaObject::invokeMethod(&m_held_input, &HeldInput::Deliver, Qt::QueuedConnection);
}

// Button1's own handler shows the search's errors: nothing is left to come back here.
void TForm1::Button2Click() {
  RunHandler([this] {
    const std::optional<std::u16string> body =
        search::QuickSearchBody(ToU16(Edit4->text()), ComboBox1->currentIndex());
    if (!body) return;
    Edit1->setText(ToQString(*body));
    Button1->click();
  });
}

void TForm1::Button4Click() {
  RunHandler([this] {
    struct MirrorFileList {
      TForm1& form;
      ~MirrorFileList() {
        form.FileListBox1->clear();
        for (const std::string& name : form.m_file_list.Items())
          form.FileListBox1->addItem(QFile::decodeName(QByteArray::fromStdString(name)));
      }
    } mirror{*this};
    dictionary::MakeDictionary(m_dictionary, m_file_list, m_folders.merge);
  });
}

std::u16string TForm1::PatternBody() const { return ToU16(Edit1->text()); }
std::u16string TForm1::PatternPrefix() const { return ToU16(Edit2->text()); }
std::u16string TForm1::PatternSuffix() const { return ToU16(Edit3->text()); }
int TForm1::FilterIndex() const { return ComboBox2->currentIndex(); }
std::u16string TForm1::FilterItemText(int index) const { return ToU16(ComboBox2->itemText(index)); }
bool TForm1::SortChecked() const { return CheckBox1->isChecked(); }
void TForm1::SetCaption(std::u16string_view caption) { setWindowTitle(ToQString(caption)); }
void TForm1::SetResultLines(search::ResultLines lines) { Memo1->SetLines(std::move(lines)); }

void TForm1::ProcessPendingEvents() {
  m_held_input.Deliver();
  QCoreApplication::processEvents();
}

bool TForm1::PollCancel() {
  // The window's events belong to its thread: asked from another, the poll cancels nothing.
  if (QThread::currentThread() != thread()) return false;
  const bool escape = m_held_input.Poll();
  return escape || m_close_pending;
}

}  // namespace tovanel::ui
