/*
 * Settles, from the argument list alone, whether to print something and end or which lyric sheet
 * to open. AnswersWithoutWindow reads raw argv and strips Qt's options with WithoutQtOptions.
 * AnswerCommandLine then yields a text, a stream and a status for Print, or nothing, after which
 * SheetToOpen parses the same list again. Both parsers take --sheet from SheetOption, so they
 * cannot disagree about its form.
 */
#include "ui/windowcommandline.h"

#include <QCommandLineParser>

#include <cstdio>

#ifndef TOVANEL_VERSION
// Has to be a string literal: the version answer joins it to its neighbours at compile time.
#define TOVANEL_VERSION "0"
#endif

namespace tovanel::ui {

namespace {

constexpr int kUsageError = 2;

const char kDescription[] =
    "Tovanel: find Japanese words by reading and rhyme, for song lyrics.\n"
    "\n"
    "Opens the search window, or with --sheet the lyric sheet (a new one, or FILE, a UTF-8\n"
    "text file). Qt's own options work as well, e.g. -platform NAME,\n"
    "-style NAME, -reverse. The dictionary is dic/naist-jdic_sjis.csv in the first of the\n"
    "executable's folder, <prefix>/share/tovanel, $XDG_DATA_HOME/tovanel\n"
    "(~/.local/share/tovanel) and each $XDG_DATA_DIRS/tovanel (/usr/local/share,\n"
    "/usr/share) that holds a folder dic/. See also tovanel-cli --help.";

// The most useful of the options QApplication takes itself.
const char kQtOptions[] =
    "\n"
    "Qt options:\n"
    "  -platform NAME[:OPTIONS]  the window system plugin, e.g. xcb, wayland, offscreen\n"
    "  -style NAME               the widget style, e.g. Fusion\n"
    "  -reverse                  right-to-left layout\n"
    "  -qwindowgeometry GEOMETRY the main window's geometry, e.g. 900x700+0+0\n"
    "  -qwindowtitle TITLE       the main window's title\n"
    "  -display DISPLAY          the X display (xcb)\n"
    "  -session ID, -nograb, -dialogs, -widgetcount, -platformtheme NAME, -plugin NAME\n";

}  // namespace

namespace {

// Built on first use, so no Qt object is constructed before main. It names no value, which makes
// --sheet a plain flag: in "--sheet verse.txt" the file is a positional argument, and
// "--sheet=verse.txt" is a parse error.
const QCommandLineOption& SheetOption() {
  static const QCommandLineOption option(
      QStringLiteral("sheet"), QStringLiteral("Opens the lyric sheet, with FILE in it if given."));
  return option;
}

}  // namespace

std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOption(SheetOption());
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("With --sheet: the lyric to open."),
                               QStringLiteral("[--sheet [FILE]]"));
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  // This registers --help-all as well but returns only the --help option, so --help-all is looked
  // up by name below.
  const QCommandLineOption help = parser.addHelpOption();
  // Our own text, since addVersionOption's would show the application's name "Tovanel".
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays version information."));
  parser.addOption(version);
  // parse() only records a mistake, where process() would print and exit by itself. The options it
  // recognised can still be queried after a failure.
  const bool parsed = parser.parse(arguments);
  // Asking for help wins over a mistake elsewhere on the line.
  if (parser.isSet(help)) return CommandLineAnswer{parser.helpText(), false, 0};
  if (parser.isSet(QStringLiteral("help-all")))
    return CommandLineAnswer{parser.helpText() + QString::fromUtf8(kQtOptions), false, 0};
  if (parser.isSet(version)) {
    return CommandLineAnswer{QStringLiteral("tovanel " TOVANEL_VERSION "\n"), false, 0};
  }
  QString error;
  // A positional argument is accepted only as the single FILE of --sheet: "tovanel word" fails for
  // want of the flag, "--sheet a.txt b.txt" because two are left.
  if (!parsed) {
    error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty() &&
             (!parser.isSet(SheetOption()) || parser.positionalArguments().size() > 1)) {
    error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front());
  } else {
    return std::nullopt;
  }
  return CommandLineAnswer{
      QStringLiteral("tovanel: %1\nTry 'tovanel --help' for more information.\n").arg(error), true,
      kUsageError};
}

// Test the optional, not the string: an empty string means a new sheet. This parser knows --sheet
// alone, so a leftover option such as -reverse makes the parse fail and gives nothing; Qt's
// options must be gone from the list by now.
std::optional<QString> SheetToOpen(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOption(SheetOption());
  if (!parser.parse(arguments) || !parser.isSet(SheetOption())) return std::nullopt;
  const QStringList files = parser.positionalArguments();
  return files.isEmpty() ? QString() : files.front();
}

// Decodes argv itself, since no application object is needed here. The program name is kept by the
// filter, hence the comparison with 1. --sheet gives true as well, although AnswerCommandLine has
// no answer for it.
bool AnswersWithoutWindow(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return WithoutQtOptions(arguments).size() > 1;
}

QStringList WithoutQtOptions(const QStringList& arguments) {
  // Qt reads "--name" as "-name"; "-name=value" is one argument.
  static const QStringList kWithValue = {"platform",
                                         "platformpluginpath",
                                         "platformtheme",
                                         "plugin",
                                         "qwindowgeometry",
                                         "qwindowicon",
                                         "qwindowtitle",
                                         "session",
                                         "display",
                                         "geometry",
                                         "title",
                                         "icon",
                                         "name",
                                         "style",
                                         "stylesheet",
                                         "qmljsdebugger",
                                         "bg",
                                         "fg",
                                         "btn",
                                         "font",
                                         "fn",
                                         "visual",
                                         "ncols",
                                         "cmap",
                                         "im",
                                         "inputstyle",
                                         "background",
                                         "foreground",
                                         "button"};
  static const QStringList kFlags = {"reverse", "widgetcount", "nograb",     "dograb",
                                     "sync",    "dialogs",     "testability"};
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString name = arguments[i];
    // The program name, plain words and a bare "--" are never Qt options.
    if (i == 0 || !name.startsWith('-') || name == QStringLiteral("--")) {
      kept << name;
      continue;
    }
    // Either dash form is reduced to the bare name: "--platform=xcb" becomes "platform=xcb", the
    // equals sign is at 8, and the 8 characters before it are in the list, so this one argument is
    // dropped.
    name.remove(0, name.startsWith(QStringLiteral("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf('=');
    if (equals >= 0 && kWithValue.contains(name.left(equals))) continue;
    if (kFlags.contains(name)) continue;
    if (kWithValue.contains(name)) {
      // When the option comes last with no value, the index just passes the end and the loop
      // stops.
      ++i;  // its value
      continue;
    }
    // Kept in its original spelling, because name has lost its dashes and the later parser needs
    // them.
    kept << arguments[i];
  }
  return kept;
}

int Print(const CommandLineAnswer& answer) {
  // Written as UTF-8 whatever the locale; the named array keeps the bytes alive for fwrite.
  const QByteArray bytes = answer.text.toUtf8();
  std::FILE* stream = answer.to_stderr ? stderr : stdout;
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
  return answer.status;
}

}  // namespace tovanel::ui
