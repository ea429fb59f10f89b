// The window program's own command line. Qt's options (-platform, -style, -reverse ...) are
// taken by QApplication; what is left may only be --help or --version, which answer without
// a window. Those and every mistake are answered before QApplication exists, so they need no
// display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel::ui {

// What to print and the exit status, when the command line asks for something other than
// the window.
struct CommandLineAnswer {
  QString text;
  bool to_stderr = false;
  int status = 0;
};

// "--help" ⇒ the help on stdout, 0;   "--version" ⇒ "tovanel 0.1.0", 0;
// "--bogus" or an argument ⇒ the error and a hint on stderr, 2;   no arguments ⇒ nothing.
// `arguments` starts with the program; a QCoreApplication must exist.
std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments);

// True when argv holds anything but Qt's options (with their values): the help, the version
// or a mistake, all answered before any window system is set up.
//   {"tovanel"}, {"tovanel", "-platform", "xcb", "-reverse"} ⇒ false
//   {"tovanel", "--help"}, {"tovanel", "--bogus"}, {"tovanel", "word"} ⇒ true
bool AnswersWithoutWindow(int argc, char* argv[]);

// `arguments` without the options QGuiApplication and QApplication take and their values,
// which a QCoreApplication leaves in place.
QStringList WithoutQtOptions(const QStringList& arguments);

// --sheet [FILE]: the lyric sheet to open in place of the search window; "" for a new one,
// nothing when the window is wanted. Call it once AnswerCommandLine gave nothing.
//   {"tovanel", "--sheet", "verse.txt"} ⇒ "verse.txt"   {"tovanel", "--sheet"} ⇒ ""
std::optional<QString> SheetToOpen(const QStringList& arguments);

// Prints the answer where it belongs and gives its exit status.
int Print(const CommandLineAnswer& answer);

}  // namespace tovanel::ui
