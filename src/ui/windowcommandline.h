// The window program's own command line. Qt's options (-platform, -style, -reverse ...) are
// taken by QApplication; what is left may only be --help or --version, which answer without
// a window. Both can be answered before QApplication exists, so they need no display.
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

// --sheet [FILE]: the lyric sheet to open in place of the search window; "" for a new one,
// nothing when the window is wanted. Call it once AnswerCommandLine gave nothing.
//   {"tovanel", "--sheet", "verse.txt"} ⇒ "verse.txt"   {"tovanel", "--sheet"} ⇒ ""
std::optional<QString> SheetToOpen(const QStringList& arguments);

// True when argv asks for the help or the version, which are answered before any window
// system is set up.
bool AsksForHelpOrVersion(int argc, char* argv[]);

// Prints the answer where it belongs and gives its exit status.
int Print(const CommandLineAnswer& answer);

}  // namespace tovanel::ui
