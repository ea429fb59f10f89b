// The arguments of tovanel-cli, parsed once into `CommandLine`; everything after parsing
// works from that struct alone. A malformed command line is a `UsageError` (exit status 2).
#pragma once

#include "dictionary/errors.h"
#include "search/patterncomposition.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovanel::cli {

enum class Command { kHelp, kVersion, kSearch, kQuick, kBody, kPattern, kImport };
enum class OutputEncoding { kUtf8, kShiftJis };
enum class InputEncoding { kEucJp, kUtf8, kShiftJis };

struct CommandLine {
  Command command = Command::kHelp;
  // BODY of search and pattern, WORD of quick and body; arguments arrive as UTF-8.
  std::u16string text;
  // quick and body; a value outside 0..16 is kept, since it means "do nothing", not misuse.
  int mode = -1;
  // Empty: dic/naist-jdic_sjis.csv in the folder of the executable.
  std::string dictionary_path;
  std::u16string prefix{search::kDefaultPrefix};
  std::u16string suffix{search::kDefaultSuffix};
  // Part-of-speech entry 0..6; -1 when none is selected, which filters nothing.
  int pos = -1;
  bool sort = true;
  // search and quick: after the caption, where the time went (stderr).
  bool stats = false;
  // search and quick: seconds after which the search is given up (exit status 1, nothing
  // on stdout); 0: no limit.
  double timeout = 0;
  OutputEncoding encoding = OutputEncoding::kUtf8;
  // import: the MeCab CSV files, their encoding, and the output file (empty: stdout).
  std::vector<std::string> inputs;
  InputEncoding from = InputEncoding::kEucJp;
  std::string output_path;
};

class UsageError : public Error {
 public:
  using Error::Error;
};

// `args` without the program name. --help and --version win wherever they stand before "--".
//   {"search", "--pos", "2", "OUEん"} ⇒ {kSearch, text u"OUEん", pos 2}
//   {"quick", "--mode", "99", "ん"}   ⇒ {kQuick, mode 99}  (runs nothing)
//   {"search"}, {"search", "--pos", "7", "x"}, {"frobnicate"} ⇒ UsageError
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string_view HelpText();
std::string_view ShortUsage();
std::string_view VersionText();

}  // namespace tovanel::cli
