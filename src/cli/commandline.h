// The arguments of tovanel-cli, parsed once (by CLI11, from a table of commands and option
// groups in commandline.cpp) into `CommandLine`; everything after parsing works from that
// struct alone. A malformed command line is a `UsageError` (exit status 2) whose one-line
// message names the option and the value given.
#pragma once

#include "rhyme/rhymeindex.h"

#include "dictionary/errors.h"
#include "dictionary/mecabimporter.h"
#include "search/patterncomposition.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovanel::cli {

enum class Command {
  kHelp,
  kVersion,
  kSearch,
  kQuick,
  kBody,
  kPattern,
  kImport,
  kRhyme,
  kSound,
  kVerse
};
enum class OutputEncoding { kUtf8, kShiftJis };
using dictionary::InputEncoding;
enum class RhymeFormat { kText, kTsv, kJson };

struct CommandLine {
  Command command = Command::kHelp;
  // BODY of search and pattern, WORD of quick and body; arguments arrive as UTF-8.
  std::u16string text;
  // quick and body; a value outside 0..16 is kept, since it means "do nothing", not misuse.
  int mode = -1;
  // Empty: dic/naist-jdic_sjis.csv in the data folder (dictionary/datafolder.h).
  std::string dictionary_path;
  // Whether the dictionary's prepared image is used (and written when missing).
  bool use_image = true;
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
  std::string commonness_path;  // the word-frequency list (empty: none)
  // rhyme: the query is `text`; limit 0 means the format's default (text, json: 100; tsv:
  // none; pairs: 100 in every format).
  rhyme::RhymeOptions rhyme;
  // rhyme --words: the word list ranked instead of the dictionary (sounds-like).
  std::string words_path;
  RhymeFormat format = RhymeFormat::kText;
};

class UsageError : public Error {
 public:
  using Error::Error;
};

// `args` without the program name. --help and --version win wherever they stand before "--".
//   {"search", "--pos", "2", "OUEん"} ⇒ {kSearch, text u"OUEん", pos 2}
//   {"quick", "--mode", "99", "ん"}   ⇒ {kQuick, mode 99}  (runs nothing)
//   {"rhyme", "--tail", "2", "--mora", "3-5", "東京"} ⇒ {kRhyme, tail 2, morae 3..5}
//   {"search"}, {"search", "--pos", "7", "x"}, {"frobnicate"} ⇒ UsageError
//   {"rhyme", "--head", "2", "--exact", "x"}, {"rhyme", "--mora", "5-3", "x"} ⇒ UsageError
//   {"rhyme", "--mora", "-3", "x"} ⇒ UsageError "--mora takes MIN, MIN-MAX or MIN- (whole
//   numbers from 1), not '-3'"
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string_view HelpText();
std::string_view ShortUsage();
std::string_view VersionText();

}  // namespace tovanel::cli
