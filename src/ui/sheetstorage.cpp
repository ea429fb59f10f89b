// The lyric sheet's file: opening in the file's own encoding, autosaving into the file (or,
// when it cannot take the edits, into a recovery copy that reopening offers), the lock that
// tells a second window, changes made elsewhere, and the recent list.
#include "dictionary/errors.h"
#include "ui/application.h"
#include "ui/lyricsheet.h"
#include "ui/utf16.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QToolButton>

namespace tovanel::ui {

namespace {

constexpr int kRecentCount = 10;
// The recent list reads this much of each sheet for its first line.
constexpr qint64 kFirstLineBytes = 4096;

// Beside the sheets folder, which may not exist yet.
QString RecentListPath() {
  return QDir::cleanPath(LyricSheet::SheetsFolder() + QStringLiteral("/../recent-sheets.txt"));
}

QString LockFolder() {
  return QDir::cleanPath(LyricSheet::SheetsFolder() + QStringLiteral("/../sheet-locks"));
}

// Writes `bytes` to `path` through a temporary file renamed over it only when every byte is
// on disk: a failed write leaves the file as it was. Gives the error's text, "" when none.
QString WriteAtomically(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // A write cut short (a full disk, a size limit) may not show as an error of its own: the
  // size on disk tells.
  if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
    const QString error = file.error() != QFileDevice::NoError
                              ? file.errorString()
                              : QStringLiteral("not every byte could be written");
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

void RememberRecent(const QString& path) {
  QStringList paths;
  QFile file(RecentListPath());
  if (file.open(QIODevice::ReadOnly))
    paths = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  file.close();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!paths.isEmpty() && paths.front() == absolute) return;
  paths.removeAll(absolute);
  paths.prepend(absolute);
  while (paths.size() > kRecentCount) paths.removeLast();
  // The list is a convenience: a sheet that cannot be listed is still saved.
  WriteAtomically(RecentListPath(), (paths.join(u'\n') + u'\n').toUtf8());
}

QByteArray ToBytes(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QString LyricSheet::SheetsFolder() {
  // The writable data location of an application named "tovanel": $XDG_DATA_HOME/tovanel.
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  const QString base =
      QDir::isAbsolutePath(home) ? home : QDir::home().filePath(QStringLiteral(".local/share"));
  return QDir(base).filePath(QStringLiteral("tovanel/sheets"));
}

QString LyricSheet::RecoveryPathFor(const QString& file) {
  return QDir::cleanPath(SheetsFolder() + QStringLiteral("/../sheet-recovery/") +
                         QString::fromStdString(PathTag(Local(file))) + QStringLiteral(".txt"));
}

QString LyricSheet::RecoveryPath() const {
  return m_file.isEmpty() ? QString() : RecoveryPathFor(m_file);
}

QStringList LyricSheet::RecentSheets() {
  QStringList paths;
  QFile file(RecentListPath());
  if (file.open(QIODevice::ReadOnly)) {
    for (const QString& path : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
      if (QFileInfo::exists(path)) paths << path;
  }
  const QFileInfoList autosaves =
      QDir(SheetsFolder()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Time);
  for (const QFileInfo& info : autosaves) {
    if (paths.size() >= kRecentCount) break;
    if (!paths.contains(info.absoluteFilePath())) paths << info.absoluteFilePath();
  }
  return paths;
}

QString LyricSheet::RecentName(const QString& path) {
  const QFileInfo info(path);
  QString first;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray head = file.read(kFirstLineBytes);
    try {
      first = ToQString(FirstLine(DecodeSheet(head.toStdString()).text));
    } catch (const std::exception&) {
      // Cut in the middle of a character, or not text: the name stands in.
    }
  }
  if (first.isEmpty()) first = info.fileName();
  return QStringLiteral("%1 — %2").arg(
      first, info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

LyricSheet* LyricSheet::SheetOf(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* sheet = qobject_cast<LyricSheet*>(widget);
    if (sheet != nullptr && sheet->m_file == absolute) return sheet;
  }
  return nullptr;
}

void LyricSheet::OpenFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Error("ファイル " + path.toStdString() +
                " は開けません: " + file.errorString().toStdString());
  const FileStamp stamp = StampOf(Local(path));
  const QByteArray bytes = file.readAll();
  SheetText sheet;
  try {
    sheet =
        DecodeSheet(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const SheetFileError& e) {
    throw Error("ファイル " + path.toStdString() + " は開けません: " + e.what());
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  m_format = sheet.format;
  m_stamp = stamp;
  m_changed_elsewhere = false;
  TakeFile(absolute);
  m_autosave_timer.stop();
  Editor->setPlainText(ToQString(sheet.text));
  Editor->document()->setModified(false);
  m_autosave_timer.stop();
  // A sheet opened from the autosave folder goes on saving there.
  m_autosave =
      QFileInfo(m_file).absolutePath() == QDir(SheetsFolder()).absolutePath() ? m_file : QString();
  RememberRecent(m_file);
  UpdateTitle();
  UpdateStatus();
  if (m_held_elsewhere) {
    Ask(QStringLiteral("このシートは別のウィンドウで開かれています。ここでの変更はファイルではなく"
                       "復元用の写しに保存されます。"),
        QMessageBox::Ok);
  }
  // Edits an earlier session could not write into the file.
  QFile recovery(RecoveryPath());
  if (!m_held_elsewhere && recovery.open(QIODevice::ReadOnly)) {
    const QString kept = QString::fromUtf8(recovery.readAll());
    recovery.close();
    if (kept != Editor->toPlainText() &&
        Ask(QStringLiteral("保存されなかった変更の写しがあります (%1)。復元しますか?")
                .arg(QFileInfo(recovery).lastModified().toString(
                    QStringLiteral("yyyy-MM-dd HH:mm"))),
            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      // One undoable step, written to the file by the next autosave.
      QTextCursor all(Editor->document());
      all.select(QTextCursor::Document);
      all.insertText(kept);
    } else {
      QFile::remove(RecoveryPath());
    }
  }
}

void LyricSheet::TakeFile(const QString& absolute) {
  if (absolute == m_file && m_lock) return;
  if (!m_file.isEmpty()) m_watcher.removePath(m_file);
  m_file = absolute;
  m_lock = std::make_unique<SheetLock>(Local(LockFolder()), Local(absolute));
  m_held_elsewhere = m_lock->HeldElsewhere();
  m_watcher.addPath(m_file);
  m_save_status = m_held_elsewhere ? QStringLiteral("別のウィンドウで開かれています") : QString();
}

void LyricSheet::SaveFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const std::u16string text = ToU16(Editor->toPlainText());
  // A file of another sheet or another program, or this one's changed elsewhere.
  const FileStamp now = StampOf(Local(absolute));
  const bool ours = absolute == m_file && (!m_stamp.exists || now == m_stamp);
  if (absolute == m_file && !ours && now.exists &&
      Ask(QStringLiteral("ファイルはこのシートが開いた後に変更されています。上書きしますか?"),
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    throw Error("ファイル " + path.toStdString() + " は保存しませんでした");
  std::optional<std::string> bytes = EncodeSheet(text, m_format);
  if (!bytes) {
    if (Ask(QStringLiteral("%1 で書けない文字があります。UTF-8 に変えて保存しますか?")
                .arg(QString::fromLatin1(EncodingName(m_format.encoding))),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      throw Error("ファイル " + path.toStdString() + " は保存しませんでした: " +
                  EncodingName(m_format.encoding) + " で書けない文字があります");
    m_format.encoding = SheetEncoding::kUtf8;
    bytes = EncodeSheet(text, m_format);
  }
  if (const QString error = WriteAtomically(absolute, ToBytes(*bytes)); !error.isEmpty())
    throw Error("ファイル " + path.toStdString() + " を保存できません: " + error.toStdString());
  if (absolute != m_file) TakeFile(absolute);
  m_stamp = StampOf(Local(absolute));
  m_changed_elsewhere = false;
  m_autosave_failed = false;
  QFile::remove(RecoveryPath());
  // The rename made a new file: the watcher follows the name again.
  m_watcher.removePath(m_file);
  m_watcher.addPath(m_file);
  Editor->document()->setModified(false);
  RememberRecent(m_file);
  m_save_status = QStringLiteral("保存 %1").arg(QTime::currentTime().toString());
  UpdateTitle();
  UpdateStatus();
}

bool LyricSheet::WriteRecovery(const QString& why) {
  const QString error = WriteAtomically(RecoveryPath(), Editor->toPlainText().toUtf8());
  m_autosave_failed = !error.isEmpty();
  m_save_status = m_autosave_failed
                      ? QStringLiteral("%1: 写しも保存できません (%2)").arg(why, error)
                      : QStringLiteral("%1: 変更は復元用の写しに保存 %2")
                            .arg(why, QTime::currentTime().toString());
  UpdateStatus();
  return !m_autosave_failed;
}

bool LyricSheet::Autosave() {
  const QString text = Editor->toPlainText();
  if (!m_file.isEmpty() && m_file != m_autosave) {
    if (!Editor->document()->isModified() && !m_autosave_failed) return true;
    if (m_held_elsewhere) return WriteRecovery(QStringLiteral("別のウィンドウで開かれています"));
    if (m_changed_elsewhere || StampOf(Local(m_file)) != m_stamp) {
      m_changed_elsewhere = true;
      return WriteRecovery(QStringLiteral("ファイルが外で変更されました (保存で上書きを確認)"));
    }
    const std::optional<std::string> bytes = EncodeSheet(ToU16(text), m_format);
    if (!bytes) {
      return WriteRecovery(QStringLiteral("%1 で書けない文字があります (保存で確認)")
                               .arg(QString::fromLatin1(EncodingName(m_format.encoding))));
    }
    if (const QString error = WriteAtomically(m_file, ToBytes(*bytes)); !error.isEmpty()) {
      WriteRecovery(QStringLiteral("自動保存できません (%1)").arg(error));
      // Only the file holds the sheet for good: closing asks while it cannot be written.
      m_autosave_failed = true;
      return false;
    }
    m_stamp = StampOf(Local(m_file));
    m_watcher.removePath(m_file);
    m_watcher.addPath(m_file);
    m_autosave_failed = false;
    QFile::remove(RecoveryPath());
    Editor->document()->setModified(false);
    RememberRecent(m_file);
    m_save_status = QStringLiteral("自動保存 %1").arg(QTime::currentTime().toString());
    UpdateStatus();
    return true;
  }
  if (m_autosave.isEmpty()) {
    if (text.isEmpty()) return true;
    m_autosave = QDir(SheetsFolder())
                     .filePath(QStringLiteral("歌詞-%1.txt")
                                   .arg(QDateTime::currentDateTime().toString(
                                       QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
  }
  std::optional<std::string> bytes = EncodeSheet(ToU16(text), m_format);
  if (!bytes) {
    // The sheets folder is the program's own: its copies may always become UTF-8.
    m_format.encoding = SheetEncoding::kUtf8;
    bytes = EncodeSheet(ToU16(text), m_format);
  }
  // A failed write leaves the last good copy as it was.
  const QString error = WriteAtomically(m_autosave, ToBytes(*bytes));
  const bool saved = error.isEmpty();
  m_autosave_failed = !saved;
  m_save_status =
      saved ? QStringLiteral("自動保存 %1").arg(QTime::currentTime().toString())
            : QStringLiteral("自動保存できません (%1): 閉じる前に保存してください").arg(error);
  if (saved) {
    Editor->document()->setModified(false);
    RememberRecent(m_autosave);
  }
  UpdateStatus();
  return saved;
}

void LyricSheet::FileChangedElsewhere() {
  if (m_file.isEmpty()) return;
  const FileStamp now = StampOf(Local(m_file));
  // The watcher loses a file replaced by a rename: it follows the name again.
  if (now.exists && !m_watcher.files().contains(m_file)) m_watcher.addPath(m_file);
  if (now == m_stamp) return;
  if (!Editor->document()->isModified() && now.exists && !m_held_elsewhere) {
    // Nothing here to lose: the sheet shows the file as it now is.
    const int line = Editor->textCursor().blockNumber();
    OpenFile(m_file);
    QTextCursor cursor(Editor->document()->findBlockByNumber(line));
    if (!cursor.isNull()) Editor->setTextCursor(cursor);
    m_save_status = QStringLiteral("ファイルが外で変更されたので読み直しました");
  } else {
    m_changed_elsewhere = true;
    m_save_status = QStringLiteral(
        "ファイルが外で変更されました: 変更は復元用の写しに保存、保存 (Ctrl+S) で上書き");
  }
  UpdateStatus();
}

LyricSheet* LyricSheet::SheetBeside() {
  auto* sheet = new LyricSheet(m_dictionary_text, m_costs_path, parentWidget());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Its panel lists what this one's does.
  sheet->m_panel_choice = m_panel_choice;
  return sheet;
}

void LyricSheet::NewSheet() {
  LyricSheet* sheet = SheetBeside();
  sheet->show();
}

void LyricSheet::Open() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("歌詞を開く"), SheetsFolder(),
                                   QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
  if (path.isEmpty()) return;
  OpenHereOrInANewSheet(path);
}

void LyricSheet::OpenHereOrInANewSheet(const QString& path) {
  // A sheet open already is brought forward, never opened twice.
  if (LyricSheet* open = SheetOf(path)) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  // An empty untitled sheet takes the file; one with a verse in it is kept as it is.
  if (Editor->document()->isEmpty() && m_file.isEmpty()) {
    OpenFile(path);
    return;
  }
  std::unique_ptr<LyricSheet> sheet(SheetBeside());
  sheet->OpenFile(path);
  sheet.release()->show();
}

void LyricSheet::Save() {
  if (m_file.isEmpty() || m_file == m_autosave) {
    SaveAs();
    return;
  }
  SaveFile(m_file);
}

void LyricSheet::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("歌詞を保存"),
      m_file.isEmpty() ? QDir::home().filePath(QStringLiteral("歌詞.txt")) : m_file,
      QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
  if (path.isEmpty()) return;
  const QString old_autosave = m_autosave;
  SaveFile(path);
  // The untitled sheet's autosave is the named file now: the recent list shows it once.
  if (!old_autosave.isEmpty() && QFileInfo(path).absoluteFilePath() != old_autosave) {
    QFile::remove(old_autosave);
    m_autosave.clear();
  }
}

void LyricSheet::FillRecentMenu() {
  QMenu* menu = RecentButton->menu();
  menu->clear();
  const QStringList recent = RecentSheets();
  if (recent.isEmpty()) menu->addAction(QStringLiteral("(まだありません)"))->setEnabled(false);
  for (const QString& path : recent) {
    QAction* item = menu->addAction(
        RecentName(path), this, [this, path] { RunHandler([&] { OpenHereOrInANewSheet(path); }); });
    item->setToolTip(path);
  }
}

}  // namespace tovanel::ui
