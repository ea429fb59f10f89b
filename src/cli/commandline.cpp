#include "cli/commandline.h"

#include "dictionary/encoding.h"

#include <charconv>
#include <climits>
#include <optional>

namespace tovanel::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: tovanel-cli search [OPTIONS] BODY\n"
    "       tovanel-cli quick --mode N [OPTIONS] WORD\n"
    "       tovanel-cli body --mode N WORD\n"
    "       tovanel-cli pattern [--prefix P] [--suffix S] BODY\n"
    "       tovanel-cli import [--from ENCODING] [-o PATH] MECAB_CSV...\n"
    "       tovanel-cli rhyme [--tail N | --head N | --exact] [--ignore-nq] [--mora MIN[-MAX]]\n"
    "                         [--proper] [--forms] [--all] [--pairs] [--limit K]\n"
    "                         [--format text|tsv|json] [--dictionary PATH] QUERY\n"
    "       tovanel-cli sound TEXT\n"
    "Try 'tovanel-cli --help' for more information.\n";

constexpr std::string_view kHelp =
    "tovanel-cli: find Japanese words by their reading, with rhyme patterns.\n"
    "\n"
    "usage: tovanel-cli search [OPTIONS] BODY\n"
    "    Runs one regular-expression search over the dictionary. In BODY the capital\n"
    "    letters A I U E O stand for any kana with that vowel, \".\" for one character of\n"
    "    the reading, and hiragana match the dictionary's katakana. The final pattern is\n"
    "    prefix + expanded BODY + suffix, matched globally and line by line.\n"
    "  tovanel-cli quick --mode N [OPTIONS] WORD\n"
    "    Builds the body for WORD in quick-search mode N and runs search with it. An empty\n"
    "    WORD or a mode outside 0..16 does nothing. Modes:\n"
    "       0 begins with     1 ends with     2 contains\n"
    "       3..9  begins with, 2..8 characters long\n"
    "      10..16 ends with, 2..8 characters long\n"
    "  tovanel-cli body --mode N WORD\n"
    "    Prints the quick-search body for WORD and mode N, unexpanded.\n"
    "  tovanel-cli pattern [--prefix P] [--suffix S] BODY\n"
    "    Prints the final pattern: prefix + expanded BODY + suffix.\n"
    "  tovanel-cli import [--from ENCODING] [-o PATH] MECAB_CSV...\n"
    "    Turns MeCab dictionary CSV files into a dictionary in Shift-JIS with CR LF lines\n"
    "    surface,pos,pos1,pos2,pos3,conj.type,conj.form,base,pronunciation,reading,\n"
    "    Supported layouts: NAIST-jdic and IPAdic (surface, left id, right id, cost, four\n"
    "    part-of-speech columns, conj. type, conj. form, base, reading, pronunciation,\n"
    "    then anything). UniDic's layout is not supported. Entries with fewer columns, no\n"
    "    reading, a comma inside a kept field or a character Shift-JIS lacks are skipped;\n"
    "    repeated lines are written once. The counts go to stderr.\n"
    "    With -o, the entries' word costs go to the commonness file beside PATH (PATH\n"
    "    with its extension replaced by .cost), which rhyme ranks by.\n"
    "      --from euc-jp|utf-8|shift_jis   encoding of the input (default euc-jp)\n"
    "      -o, --output PATH               output file (default: stdout)\n"
    "  tovanel-cli rhyme [OPTIONS] QUERY\n"
    "    Finds words that rhyme with QUERY by sound. QUERY is a key of A I U E O (either\n"
    "    case), N, Q, ん/ン (N), っ/ッ (Q) and ー (repeats the vowel), such as OUEん, or\n"
    "    Japanese text, read with MeCab (package mecab-naist-jdic). A word's sound is its\n"
    "    pronunciation field (else its reading) split into morae: キャ is one mora, ン, ッ\n"
    "    and ー one each. Words are grouped by reading, common ones first.\n"
    "      --tail N          the last N morae match (default: the whole query)\n"
    "      --head N          the first N morae match\n"
    "      --exact           the whole key matches\n"
    "      --ignore-nq       N and Q count for nothing on either side\n"
    "      --mora MIN[-MAX]  words of MIN..MAX morae; MIN alone: exactly MIN; MIN-: MIN or more\n"
    "      --proper          let proper nouns in       --forms   let conjugated forms in\n"
    "      --all             both --proper and --forms\n"
    "      --pairs           two words of 2 morae or more whose sounds together match\n"
    "      --limit K         at most K results (default 100; tsv: all, except --pairs)\n"
    "      --format text|tsv|json\n"
    "                        tsv columns: reading, key, morae, matching morae, surfaces\n"
    "                        joined by 、, lowest cost; json: one object per line\n"
    "  tovanel-cli sound TEXT\n"
    "    Prints how TEXT is read: its tokens and pronunciations, morae, key, mora count.\n"
    "\n"
    "Options of search and quick (--dictionary also of rhyme):\n"
    "  --dictionary PATH   dictionary file (Shift-JIS lines); default:\n"
    "                      dic/naist-jdic_sjis.csv in the data folder: the first of the\n"
    "                      executable's folder, <prefix>/share/tovanel, $XDG_DATA_HOME/tovanel\n"
    "                      (~/.local/share/tovanel) and each $XDG_DATA_DIRS/tovanel\n"
    "                      (/usr/local/share, /usr/share) that holds a folder dic/\n"
    "  --no-image          read the dictionary file itself, not its prepared image\n"
    "                      (PATH.img beside it, or in $XDG_CACHE_HOME/tovanel)\n"
    "  --prefix TEXT       pattern prefix, default ^.*?,(\n"
    "  --suffix TEXT       pattern suffix, default ),$\n"
    "  --pos N             part-of-speech filter 0..6 (0 すべて, 1 名詞, 2 動詞, 3 副詞,\n"
    "                      4 形容詞, 5 固有名詞, 6 連体詞); default: no filter\n"
    "  --no-sort           keep dictionary order (default: sorted by reading)\n"
    "  --stats             after the caption, print on stderr the milliseconds spent\n"
    "                      loading, converting, matching, building lines, sorting, printing\n"
    "  --timeout SECONDS   give the search up after SECONDS (e.g. 2.5): no result lines,\n"
    "                      a message on stderr, exit status 1; default: no limit\n"
    "  --encoding utf-8|shift_jis\n"
    "                      utf-8 (default): each result line followed by LF;\n"
    "                      shift_jis: CP932 bytes, each line followed by CR LF\n"
    "  -h, --help          show this help      -V, --version   show the version\n"
    "\n"
    "Arguments are UTF-8. stdout gets the results only; stderr the last status\n"
    "caption, e.g. \"Tovanel 632 items found.\", and then any error message.\n"
    "Exit status: 0 done, 1 error, 2 usage error.\n";

#ifndef TOVANEL_VERSION
#define TOVANEL_VERSION "0"
#endif
constexpr std::string_view kVersion = "tovanel-cli " TOVANEL_VERSION "\n";

enum Accepts : unsigned {
  kSearchOptions = 1u << 0,   // --pos --no-sort --stats --encoding --timeout
  kPatternOptions = 1u << 1,  // --prefix --suffix
  kModeOption = 1u << 2,
  kImportOptions = 1u << 3,  // --from -o
  kRhymeOptions = 1u << 4,   // --tail --head --exact ... --format
  kDictionaryOption = 1u << 5,
};

struct CommandEntry {
  std::string_view name;
  Command command;
  unsigned accepts;
};

constexpr CommandEntry kCommands[] = {
    {"search", Command::kSearch, kSearchOptions | kDictionaryOption | kPatternOptions},
    {"quick", Command::kQuick, kSearchOptions | kDictionaryOption | kPatternOptions | kModeOption},
    {"body", Command::kBody, kModeOption},
    {"pattern", Command::kPattern, kPatternOptions},
    {"import", Command::kImport, kImportOptions},
    {"rhyme", Command::kRhyme, kRhymeOptions | kDictionaryOption},
    {"sound", Command::kSound, 0},
};

[[noreturn]] void Fail(const std::string& what) { throw UsageError(what); }

int ParsePos(std::string_view value) {
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '6') return value[0] - '0';
  Fail("--pos takes a number from 0 to 6, not '" + std::string(value) + "'");
}

// Any integer is a mode; one too large for an int is as far outside 0..16 as any other.
int ParseMode(std::string_view value) {
  long long number = 0;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, number);
  if (begin == end || ptr != end || ec == std::errc::invalid_argument) {
    Fail("--mode takes a whole number, not '" + std::string(value) + "'");
  }
  if (ec == std::errc::result_out_of_range || number < INT_MIN || number > INT_MAX) return -1;
  return static_cast<int>(number);
}

// A number of seconds above 0, such as "10" or "0.5".
double ParseTimeout(std::string_view value) {
  double seconds = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || !(seconds > 0) ||
      seconds > 1e9) {
    Fail("--timeout takes a number of seconds above 0, not '" + std::string(value) + "'");
  }
  return seconds;
}

OutputEncoding ParseOutputEncoding(std::string_view value) {
  if (value == "utf-8" || value == "utf8") return OutputEncoding::kUtf8;
  if (value == "shift_jis" || value == "shift-jis" || value == "sjis") {
    return OutputEncoding::kShiftJis;
  }
  Fail("--encoding takes utf-8 or shift_jis, not '" + std::string(value) + "'");
}

InputEncoding ParseInputEncoding(std::string_view value) {
  if (value == "euc-jp" || value == "eucjp") return InputEncoding::kEucJp;
  if (value == "utf-8" || value == "utf8") return InputEncoding::kUtf8;
  if (value == "shift_jis" || value == "shift-jis" || value == "sjis") {
    return InputEncoding::kShiftJis;
  }
  Fail("--from takes euc-jp, utf-8 or shift_jis, not '" + std::string(value) + "'");
}

// A count of morae or results: a whole number from 1 up.
int ParseCount(const std::string& name, std::string_view value) {
  int number = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ptr != value.data() + value.size() || ec != std::errc() || number < 1) {
    Fail(name + " takes a whole number from 1, not '" + std::string(value) + "'");
  }
  return number;
}

// "3" ⇒ 3..3, "3-5" ⇒ 3..5, "3-" ⇒ 3 and more.
void ParseMoraRange(std::string_view value, rhyme::RhymeOptions& options) {
  const std::size_t dash = value.find('-');
  options.min_morae = ParseCount("--mora", value.substr(0, dash));
  if (dash == std::string_view::npos) {
    options.max_morae = options.min_morae;
  } else if (dash + 1 == value.size()) {
    options.max_morae = 0;
  } else {
    options.max_morae = ParseCount("--mora", value.substr(dash + 1));
  }
  if (options.max_morae != 0 && options.min_morae > options.max_morae) {
    Fail("--mora " + std::string(value) + " is upside down: MIN must not exceed MAX");
  }
}

RhymeFormat ParseFormat(std::string_view value) {
  if (value == "text") return RhymeFormat::kText;
  if (value == "tsv") return RhymeFormat::kTsv;
  if (value == "json") return RhymeFormat::kJson;
  Fail("--format takes text, tsv or json, not '" + std::string(value) + "'");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      line.command = Command::kHelp;
      return line;
    }
    if (arg == "--version" || arg == "-V") {
      line.command = Command::kVersion;
      return line;
    }
  }
  if (args.empty()) Fail("no command given");

  const CommandEntry* command = nullptr;
  for (const CommandEntry& candidate : kCommands) {
    if (args[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) Fail("unknown command '" + args[0] + "'");
  line.command = command->command;

  std::vector<std::string> positionals;
  bool mode_given = false;
  int kinds_given = 0;  // of --tail, --head, --exact
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // "--name=value" or "--name value".
    std::string name = arg;
    std::optional<std::string> inline_value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) Fail(name + " needs a value");
      return args[++i];
    };
    auto require = [&](unsigned group) {
      if ((command->accepts & group) == 0) {
        Fail(std::string(command->name) + " does not take " + name);
      }
    };
    auto flag = [&](unsigned group) {
      require(group);
      if (inline_value) Fail(name + " takes no value");
    };
    if (name == "--tail" || name == "--head") {
      require(kRhymeOptions);
      line.rhyme.kind = name == "--tail" ? rhyme::MatchKind::Tail : rhyme::MatchKind::Head;
      line.rhyme.morae = ParseCount(name, value());
      ++kinds_given;
    } else if (name == "--exact") {
      flag(kRhymeOptions);
      line.rhyme.kind = rhyme::MatchKind::Exact;
      ++kinds_given;
    } else if (name == "--ignore-nq") {
      flag(kRhymeOptions);
      line.rhyme.ignore_nq = true;
    } else if (name == "--mora") {
      require(kRhymeOptions);
      ParseMoraRange(value(), line.rhyme);
    } else if (name == "--proper") {
      flag(kRhymeOptions);
      line.rhyme.proper = true;
    } else if (name == "--forms") {
      flag(kRhymeOptions);
      line.rhyme.forms = true;
    } else if (name == "--all") {
      flag(kRhymeOptions);
      line.rhyme.proper = line.rhyme.forms = true;
    } else if (name == "--pairs") {
      flag(kRhymeOptions);
      line.rhyme.pairs = true;
    } else if (name == "--limit") {
      require(kRhymeOptions);
      line.rhyme.limit = static_cast<std::size_t>(ParseCount(name, value()));
    } else if (name == "--format") {
      require(kRhymeOptions);
      line.format = ParseFormat(value());
    } else if (name == "--no-sort") {
      require(kSearchOptions);
      if (inline_value) Fail("--no-sort takes no value");
      line.sort = false;
    } else if (name == "--stats") {
      require(kSearchOptions);
      if (inline_value) Fail("--stats takes no value");
      line.stats = true;
    } else if (name == "--timeout") {
      require(kSearchOptions);
      line.timeout = ParseTimeout(value());
    } else if (name == "--dictionary") {
      require(kDictionaryOption);
      line.dictionary_path = value();
    } else if (name == "--no-image") {
      require(kDictionaryOption);
      if (inline_value) Fail("--no-image takes no value");
      line.use_image = false;
    } else if (name == "--pos") {
      require(kSearchOptions);
      line.pos = ParsePos(value());
    } else if (name == "--encoding") {
      require(kSearchOptions);
      line.encoding = ParseOutputEncoding(value());
    } else if (name == "--prefix") {
      require(kPatternOptions);
      line.prefix = dictionary::Utf8ToUtf16(value());
    } else if (name == "--suffix") {
      require(kPatternOptions);
      line.suffix = dictionary::Utf8ToUtf16(value());
    } else if (name == "--mode") {
      require(kModeOption);
      line.mode = ParseMode(value());
      mode_given = true;
    } else if (name == "--from") {
      require(kImportOptions);
      line.from = ParseInputEncoding(value());
    } else if (name == "-o" || name == "--output") {
      require(kImportOptions);
      line.output_path = value();
      if (line.output_path.empty()) Fail(name + " needs a file name");
    } else {
      Fail("unknown option " + name);
    }
  }

  if (kinds_given > 1) Fail("give only one of --tail, --head and --exact");
  if ((command->accepts & kModeOption) != 0 && !mode_given) {
    Fail(std::string(command->name) + " needs --mode N");
  }
  if (line.command == Command::kImport) {
    if (positionals.empty()) Fail("import needs at least one MeCab CSV file");
    line.inputs = std::move(positionals);
    return line;
  }
  const std::string_view what = (command->accepts & kModeOption) != 0 ? "WORD"
                                : line.command == Command::kRhyme     ? "QUERY"
                                : line.command == Command::kSound     ? "TEXT"
                                                                      : "BODY";
  if (positionals.empty()) Fail(std::string(command->name) + " needs " + std::string(what));
  if (positionals.size() > 1) Fail("too many arguments: '" + positionals[1] + "'");
  line.text = dictionary::Utf8ToUtf16(positionals[0]);
  return line;
}

std::string_view HelpText() { return kHelp; }
std::string_view ShortUsage() { return kUsage; }
std::string_view VersionText() { return kVersion; }

}  // namespace tovanel::cli
