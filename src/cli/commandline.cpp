/*
 * Turns the tool's argument list into one CommandLine, or throws UsageError with a message for the
 * user. ParseCommandLine drives it: it answers help and version first, finds the command in
 * kCommands, and has AddOptions register on a CLI11 app the options that command accepts. While
 * CLI11 parses, callbacks check each value and write it straight into the CommandLine. What CLI11
 * did not recognise is then split into unknown options and operands, and last come the rules that
 * span several options. The help, usage and version texts are fixed strings kept beside the
 * parser.
 */
#include "cli/commandline.h"

#include "dictionary/encoding.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <functional>
#include <map>
#include <optional>

namespace tovanel::cli {

namespace {

// Hand-written like kHelp: a new command needs a line here and a section there besides its entry
// in kCommands, and nothing checks that the three agree.
constexpr std::string_view kUsage =
    "usage: tovanel-cli search [OPTIONS] BODY\n"
    "       tovanel-cli quick --mode N [OPTIONS] WORD\n"
    "       tovanel-cli body --mode N WORD\n"
    "       tovanel-cli pattern [--prefix P] [--suffix S] BODY\n"
    "       tovanel-cli import [--from ENCODING] [-o PATH] [--commonness LIST] MECAB_CSV...\n"
    "       tovanel-cli rhyme [--tail N | --head N | --exact] [--ignore-nq] [--mora MIN[-MAX]]\n"
    "                         [--strict] [--written-ei] [--proper] [--forms] [--all] [--vulgar]\n"
    "                         [--pairs] [--limit K]\n"
    "                         [--format text|tsv|json] [--dictionary PATH] QUERY\n"
    "       tovanel-cli rhyme --like [--words FILE] [--mora MIN[-MAX]] [--proper] [--forms]\n"
    "                         [--all] [--limit K] [--format text|tsv|json] QUERY\n"
    "       tovanel-cli sound TEXT\n"
    "       tovanel-cli verse [--format text|tsv|json] [FILE|-]\n"
    "Try 'tovanel-cli --help' for more information.\n";

// A limit quoted here is enforced elsewhere, such as 0..6 for --pos in ParsePos, so a change to
// one must be carried to the other.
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
    "  tovanel-cli import [--from ENCODING] [-o PATH] [--commonness LIST] MECAB_CSV...\n"
    "    Turns MeCab dictionary CSV files into a dictionary in Shift-JIS with CR LF lines\n"
    "    surface,pos,pos1,pos2,pos3,conj.type,conj.form,base,pronunciation,reading,\n"
    "    Supported layouts: NAIST-jdic and IPAdic (surface, left id, right id, cost, four\n"
    "    part-of-speech columns, conj. type, conj. form, base, reading, pronunciation,\n"
    "    then anything). UniDic's layout is not supported. Entries with fewer columns, no\n"
    "    reading, a comma inside a kept field or a character Shift-JIS lacks are skipped;\n"
    "    repeated lines are written once. The counts go to stderr.\n"
    "    With -o, the entries' word costs go to the commonness file beside PATH (PATH\n"
    "    with its extension replaced by .cost), which rhyme ranks by, with each word's\n"
    "    weight from the frequency list LIST (UTF-8 lines: surface TAB reading TAB weight,\n"
    "    higher for more common words; scripts/make-commonness writes one).\n"
    "      --from euc-jp|utf-8|shift_jis   encoding of the input (default euc-jp)\n"
    "      -o, --output PATH               output file (default: stdout)\n"
    "      --commonness LIST               word-frequency list for the commonness file\n"
    "  tovanel-cli rhyme [OPTIONS] QUERY\n"
    "    Finds words that rhyme with QUERY by sound. QUERY is a key of A I U E O N Q\n"
    "    (either case), ん/ン (N), っ/ッ (Q) and ー (repeats the vowel), such as OUEん, or\n"
    "    Japanese text, read with MeCab (package mecab-naist-jdic). A word's sound is its\n"
    "    pronunciation field (else its reading) split into morae: キャ is one mora, ン, ッ\n"
    "    and ー one each; エイ sounds as a long e (セイシュン: e e u N). Words are grouped by\n"
    "    reading and ranked by their score: 20 each for the first three morae that agree\n"
    "    from the end (start for --head) and 5 for each further one within QUERY's last\n"
    "    word (20 each for --pairs), -8 an ん, っ or long vowel passed over on one side,\n"
    "    +2 a consonant that agrees too (+2 more on QUERY's last mora), -4 a mora longer\n"
    "    than QUERY, +10 a verb (adjective) for a query that ends in one, -10 a word that\n"
    "    cannot stand alone (particle, suffix), plus 0..50 for how common the word is (+4 a\n"
    "    verb or adjective); the query's own words (its last word in any spelling, and the\n"
    "    compounds that end in it) and words EDICT marks vulgar or derogatory, or sensitive\n"
    "    and not common, are left out.\n"
    "      --tail N          the last N morae match (default: 2 or more, best first)\n"
    "      --head N          the first N morae match\n"
    "      --exact           the whole key matches\n"
    "      --ignore-nq       N and Q count for nothing on either side\n"
    "      --strict          no mora passed over; order by matching morae, then commonness\n"
    "                        (default: the whole query matches)\n"
    "      --written-ei      エイ sounds as written, e i\n"
    "      --mora MIN[-MAX]  words of MIN..MAX morae; MIN alone: exactly MIN; MIN-: MIN or more\n"
    "      --proper          let proper nouns in       --forms   let conjugated forms in\n"
    "      --all             both --proper and --forms\n"
    "      --vulgar          let words in that EDICT marks vulgar or derogatory, or\n"
    "                        sensitive and not common\n"
    "      --pairs           two words of 2 morae or more whose sounds together match, or\n"
    "                        with a particle between whose consonant agrees too (爪 の 中)\n"
    "      --limit K         at most K results (default 100; tsv: all, except --pairs)\n"
    "      --format text|tsv|json\n"
    "                        tsv columns: reading, key, morae, matching morae, surfaces\n"
    "                        joined by 、, lowest cost, score; json: one object per line\n"
    "  tovanel-cli rhyme --like [OPTIONS] QUERY\n"
    "    Finds words that sound like the whole of QUERY (a word, a phrase or a line), for\n"
    "    puns and parody lyrics: both sounds in morae, aligned mora by mora. A vowel that\n"
    "    differs costs 100, a mora too many or too few 100, an ん, っ or long vowel passed\n"
    "    over 35, a consonant 10 (voiced against voiceless) to 50, 15 where heard alike\n"
    "    (m-n, r-n, t-s). Best first: the cost less the word's commonness (0..50). score:\n"
    "    100 less the cost a query mora (100: the same sound); matching: morae whose\n"
    "    vowels agree. Takes --mora, --proper, --forms, --all, --limit (default 100 in\n"
    "    every format), --format and --dictionary.\n"
    "      --words FILE      rank the words of FILE instead of the dictionary (implies\n"
    "                        --like): UTF-8, one word a line, kana as written, anything\n"
    "                        else read with MeCab; blank lines and # comments skipped\n"
    "  tovanel-cli sound TEXT\n"
    "    Prints how TEXT is read: its tokens and pronunciations, morae, key, mora count.\n"
    "  tovanel-cli verse [--format text|tsv|json] [FILE|-]\n"
    "    Reads a lyric (UTF-8, default stdin) line by line as the lyric sheet does: each\n"
    "    line's text, sound, key, mora count and rhyme-scheme letter (lines whose last 2\n"
    "    morae agree share a letter), then the rhyme groups: end rhymes, and word endings\n"
    "    of 3 morae or more that agree inside lines (\"inside\").\n"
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
    "Arguments are UTF-8 and taken as written: brackets, commas and spaces in a value\n"
    "are part of it. An operand that begins with \"-\" goes after \"--\", which ends the\n"
    "options: tovanel-cli pattern -- -そう. An option's value may begin with \"-\" when\n"
    "written --name=value.\n"
    "stdout gets the results only; stderr the last status\n"
    "caption, e.g. \"Tovanel 632 items found.\", and then any error message.\n"
    "Exit status: 0 done, 1 error, 2 usage error.\n";

#ifndef TOVANEL_VERSION
// Used when the build defines no version. The macro must be a string literal, because kVersion
// joins it to its neighbours by literal concatenation.
#define TOVANEL_VERSION "0"
#endif
constexpr std::string_view kVersion = "tovanel-cli " TOVANEL_VERSION "\n";

// The one place that throws UsageError. Being [[noreturn]], it lets a function such as ParsePos
// end in a refusal without a return value.
[[noreturn]] void Fail(const std::string& what) { throw UsageError(what); }

// "--pos" and "7" ⇒ "--pos takes a number from 0 to 6, not '7'": every value error names
// the option, what it takes and the value as given.
[[noreturn]] void Refuse(std::string_view option, std::string_view takes, std::string_view value) {
  // The value is quoted even when empty, so "--dictionary=" reads "--dictionary takes a file name,
  // not ''".
  Fail(std::string(option) + " takes " + std::string(takes) + ", not '" + std::string(value) + "'");
}

// One of a few words, each standing for a value: --format, --encoding, --from.
template <typename T>
T Choice(std::string_view option, std::string_view takes,
         const std::map<std::string_view, T>& words, const std::string& value) {
  // The match is exact and case-sensitive: "utf8" is found because the caller lists it beside
  // "utf-8", while "UTF-8" is refused. Callers name T themselves, since it cannot be deduced from
  // a braced list.
  const auto found = words.find(value);
  if (found == words.end()) Refuse(option, takes, value);
  return found->second;
}

// A text argument, which must be UTF-8: bytes of another encoding would otherwise be searched
// for as replacement characters. Named by its length, not echoed (its bytes are no text).
std::u16string TextOf(std::string_view what, const std::string& value) {
  // An empty optional means the bytes did not decode, which is different from an empty text.
  std::optional<std::u16string> text = dictionary::TryDecode(value, "UTF-8");
  if (!text) {
    Fail(std::string(what) + " is not UTF-8 text (" + std::to_string(value.size()) +
         " bytes); give it in UTF-8");
  }
  return *std::move(text);
}

// Exactly one digit is accepted, so "07", "+1" and the empty string are refused along with "7".
// The length is tested first, which keeps value[0] from being read on an empty value.
int ParsePos(const std::string& value) {
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '6') return value[0] - '0';
  Refuse("--pos", "a number from 0 to 6", value);
}

// Any integer is a mode; one too large for an int is as far outside 0..16 as any other.
int ParseMode(const std::string& value) {
  // Parsed wider than int so that a number too large for int is recognised instead of wrapped.
  // Cast directly, 4294967298 (2^32 + 2) would typically turn into mode 2.
  long long number = 0;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over by hand. A
  // lone "+" then leaves nothing to read and is refused.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, number);
  // Trailing characters are tested before the range, so "5x" is refused, and so is a huge number
  // followed by a letter. A value of digits alone that overflows even long long passes this test
  // and is dealt with below.
  if (begin == end || ptr != end || ec == std::errc::invalid_argument) {
    Refuse("--mode", "a whole number", value);
  }
  // -1 stands for every number that does not fit: it is a valid int and lies outside 0..16.
  if (ec == std::errc::result_out_of_range || number < INT_MIN || number > INT_MAX) return -1;
  return static_cast<int>(number);
}

// A number of seconds above 0, such as "10" or "0.5".
double ParseTimeout(const std::string& value) {
  double seconds = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Written as !(seconds > 0) and not as seconds <= 0 because from_chars also reads "nan", for
  // which every comparison is false; this form refuses it. The upper bound refuses "inf" and
  // anything above 1e9. Exponents are read, so "1e3" is 1000 seconds.
  if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || !(seconds > 0) ||
      seconds > 1e9) {
    Refuse("--timeout", "a number of seconds above 0", value);
  }
  return seconds;
}

// A whole number from 1 up in `text`; nullopt for anything else.
std::optional<int> Count(std::string_view text) {
  int number = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Reading must consume the whole text: "5-7" stops at the dash and gives nullopt. from_chars
  // takes no leading space or plus, and a number too large for int sets ec, so these give nullopt
  // as well.
  if (text.empty() || ptr != text.data() + text.size() || ec != std::errc() || number < 1) {
    return std::nullopt;
  }
  return number;
}

// Wraps Count for options that need a number, turning nullopt into a message that names the
// option. Callers may rely on a result of at least 1.
int ParseCount(std::string_view option, const std::string& value) {
  const std::optional<int> number = Count(value);
  if (!number) Refuse(option, "a whole number from 1", value);
  return *number;
}

// "3" ⇒ 3..3, "3-5" ⇒ 3..5, "3-" ⇒ 3 and more; "-3", "x" ⇒ refused, quoting all of it.
void ParseMoraRange(const std::string& value, rhyme::RhymeOptions& options) {
  constexpr std::string_view kTakes = "MIN, MIN-MAX or MIN- (whole numbers from 1)";
  // With no dash, find gives npos and substr(0, npos) is the whole value, so "3" becomes the
  // minimum and, through the next line, the maximum too. For "-3" the dash is at 0, the minimum is
  // empty text, and Count refuses it.
  const std::size_t dash = value.find('-');
  const std::optional<int> min = Count(std::string_view(value).substr(0, dash));
  std::optional<int> max = min;
  if (dash != std::string::npos) {
    // A dash at the very end means no upper limit, stored as 0. Count never returns 0, so a typed
    // "3-0" is refused and cannot be mistaken for "3-". In "3-5-7" the rest is "5-7", which Count
    // refuses.
    max = dash + 1 == value.size() ? std::optional<int>(0) : Count(value.substr(dash + 1));
  }
  if (!min || !max) Refuse("--mora", kTakes, value);
  options.min_morae = *min;
  options.max_morae = *max;
  // A maximum of 0 is "no limit" and must be left out of the comparison, or "3-" would be reported
  // as upside down. "5-3" is caught here.
  if (options.max_morae != 0 && options.min_morae > options.max_morae) {
    Fail("--mora " + value + " is upside down: MIN must not exceed MAX");
  }
}

// The option groups; a command takes the groups its entry lists.
enum Accepts : unsigned {
  // Each group is a bit of its own, so a command's groups are combined with | and tested with &. A
  // new group needs the next free bit and a branch in AddOptions.
  kSearchOptions = 1u << 0,   // --pos --no-sort --stats --encoding --timeout
  kPatternOptions = 1u << 1,  // --prefix --suffix
  kModeOption = 1u << 2,
  kImportOptions = 1u << 3,  // --from -o
  kRhymeOptions = 1u << 4,   // --tail --head --exact ... --limit
  // Covers --no-image as well as --dictionary, so rhyme takes both, just as search and quick do.
  kDictionaryOption = 1u << 5,
  kFormatOption = 1u << 6,  // --format text|tsv|json
};

// One row of the command table: the name as typed, the value it stands for, and what the parser
// may accept after it.
struct CommandEntry {
  std::string_view name;
  Command command;
  // A union of Accepts bits. With 0, as for sound, AddOptions registers nothing and any option
  // typed is reported as unknown or as another command's.
  unsigned accepts;
  // The operand in messages; import takes one or more, verse one at most, every other command
  // exactly one.
  std::string_view operand;
};

// Read twice: to find the command typed, and to find which other command owns an option this one
// lacks. The operand text must read well after "needs", as in "search needs BODY"; where the
// operand is decoded as text it also starts the message "BODY is not UTF-8 text".
constexpr CommandEntry kCommands[] = {
    {"search", Command::kSearch, kSearchOptions | kDictionaryOption | kPatternOptions, "BODY"},
    {"quick", Command::kQuick, kSearchOptions | kDictionaryOption | kPatternOptions | kModeOption,
     "WORD"},
    {"body", Command::kBody, kModeOption, "WORD"},
    {"pattern", Command::kPattern, kPatternOptions, "BODY"},
    {"import", Command::kImport, kImportOptions, "at least one MeCab CSV file"},
    {"rhyme", Command::kRhyme, kRhymeOptions | kDictionaryOption | kFormatOption, "QUERY"},
    {"sound", Command::kSound, 0, "TEXT"},
    {"verse", Command::kVerse, kFormatOption, "FILE"},
};

// The command's options, with every other argument kept as it was typed. CLI11 reads a value
// in brackets as a list ("[A,I]" as A and I, "[AI]" as AI) when it fills an operand list, so
// the operands are not given to it: it passes them over as extras, in order, each marked with
// how it read it, and only those it took for no option ("--" aside) are operands.
class OperandsAsTyped : public CLI::App {
 public:
  std::vector<std::string> Operands() const { return Of(true); }
  // Arguments that look like options this command does not have ("--bogus", "-x").
  std::vector<std::string> UnknownOptions() const { return Of(false); }

 private:
  // Reads missing_, a protected member of CLI::App that holds each unrecognised argument with its
  // classification, which is why this is a derived class. For "-x foo -- -y" it holds -x as a
  // short option, foo, the mark, and -y as a plain argument: the operands are foo and -y, the
  // unknown option is -x.
  std::vector<std::string> Of(bool operands) const {
    std::vector<std::string> found;
    for (const auto& [how, text] : missing_) {
      // The "--" itself belongs to neither list; without this test it would be reported as an
      // unknown option.
      if (how == CLI::detail::Classifier::POSITIONAL_MARK) continue;
      if ((how == CLI::detail::Classifier::NONE) == operands) found.push_back(text);
    }
    return found;
  }
};

using Take = std::function<void(const std::string&)>;

// An option with one value, "--name value" or "--name=value"; given twice, the last counts.
CLI::Option* Value(CLI::App* command, const std::string& names, Take take) {
  // CLI11's default policy throws when a single-value option is repeated. With TakeLast the
  // callback runs once, after the arguments have been read, with the last value.
  return command->add_option_function<std::string>(names, std::move(take))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// An option without a value; "--name=value" is refused.
CLI::Option* Flag(CLI::App* command, const std::string& names, std::function<void()> set) {
  // By default a CLI11 flag may carry a value. Disabling that raises ArgumentMismatch, which
  // FailFor rewords as, for example, "--stats takes no value".
  return command->add_flag_callback(names, std::move(set))->disable_flag_override();
}

// The options of every group that `entry` takes, each written into `line`. To add an
// option, add its line to its group here (and its text to kHelp).
void AddOptions(CLI::App* c, const CommandEntry& entry, CommandLine& line) {
  // The callbacks below keep references into the caller's CommandLine, which must therefore live
  // until the app has finished parsing. CLI11 throws when a name is added twice, so two groups
  // used by the same command must not share an option name.
  rhyme::RhymeOptions& r = line.rhyme;
  if (entry.accepts & kSearchOptions) {
    Value(c, "--pos", [&](const std::string& v) { line.pos = ParsePos(v); });
    Flag(c, "--no-sort", [&] { line.sort = false; });
    Flag(c, "--stats", [&] { line.stats = true; });
    Value(c, "--timeout", [&](const std::string& v) { line.timeout = ParseTimeout(v); });
    Value(c, "--encoding", [&](const std::string& v) {
      line.encoding = Choice<OutputEncoding>("--encoding", "utf-8 or shift_jis",
                                             {{"utf-8", OutputEncoding::kUtf8},
                                              {"utf8", OutputEncoding::kUtf8},
                                              {"shift_jis", OutputEncoding::kShiftJis},
                                              {"shift-jis", OutputEncoding::kShiftJis},
                                              {"sjis", OutputEncoding::kShiftJis}},
                                             v);
    });
  }
  if (entry.accepts & kDictionaryOption) {
    Value(c, "--dictionary", [&](const std::string& v) {
      // "--dictionary=" does arrive here with an empty value, because ParseCommandLine splits it
      // into a name and an empty argument.
      if (v.empty()) Refuse("--dictionary", "a file name", v);
      line.dictionary_path = v;
    });
    Flag(c, "--no-image", [&] { line.use_image = false; });
  }
  if (entry.accepts & kPatternOptions) {
    // An empty text is not refused here, unlike an empty file name: "--prefix=" asks for no prefix
    // at all.
    Value(c, "--prefix", [&](const std::string& v) { line.prefix = TextOf("--prefix", v); });
    Value(c, "--suffix", [&](const std::string& v) { line.suffix = TextOf("--suffix", v); });
  }
  if (entry.accepts & kModeOption) {
    // Required, so leaving it out makes the parse itself fail with RequiredError, before unknown
    // options or operands are looked at.
    Value(c, "--mode", [&](const std::string& v) { line.mode = ParseMode(v); })->required();
  }
  if (entry.accepts & kImportOptions) {
    Value(c, "--from", [&](const std::string& v) {
      line.from = Choice<InputEncoding>("--from", "euc-jp, utf-8 or shift_jis",
                                        {{"euc-jp", InputEncoding::kEucJp},
                                         {"eucjp", InputEncoding::kEucJp},
                                         {"utf-8", InputEncoding::kUtf8},
                                         {"utf8", InputEncoding::kUtf8},
                                         {"shift_jis", InputEncoding::kShiftJis},
                                         {"shift-jis", InputEncoding::kShiftJis},
                                         {"sjis", InputEncoding::kShiftJis}},
                                        v);
    });
    Value(c, "-o,--output", [&](const std::string& v) {
      if (v.empty()) Refuse("-o/--output", "a file name", v);
      line.output_path = v;
    });
    Value(c, "--commonness", [&](const std::string& v) {
      if (v.empty()) Refuse("--commonness", "a file name", v);
      line.commonness_path = v;
    });
  }
  if (entry.accepts & kRhymeOptions) {
    // --tail, --head and --exact exclude each other; see ParseCommandLine.
    Value(c, "--tail", [&](const std::string& v) {
      // The kind and the count are set together, so "--tail 3" gives Tail with 3 morae. --exact
      // sets the kind alone, since it needs no count.
      r.kind = rhyme::MatchKind::Tail;
      r.morae = ParseCount("--tail", v);
    });
    Value(c, "--head", [&](const std::string& v) {
      r.kind = rhyme::MatchKind::Head;
      r.morae = ParseCount("--head", v);
    });
    Flag(c, "--exact", [&] { r.kind = rhyme::MatchKind::Exact; });
    Flag(c, "--ignore-nq", [&] { r.ignore_nq = true; });
    Flag(c, "--strict", [&] { r.strict = true; });
    Flag(c, "--written-ei", [&] { r.written_ei = true; });
    Value(c, "--mora", [&](const std::string& v) { ParseMoraRange(v, r); });
    Flag(c, "--proper", [&] { r.proper = true; });
    Flag(c, "--forms", [&] { r.forms = true; });
    Flag(c, "--all", [&] { r.proper = r.forms = true; });
    Flag(c, "--vulgar", [&] { r.vulgar = true; });
    Flag(c, "--pairs", [&] { r.pairs = true; });
    Flag(c, "--like", [&] { r.like = true; });
    Value(c, "--words", [&](const std::string& v) {
      if (v.empty()) Refuse("--words", "a file name", v);
      line.words_path = v;
      // Switches the sounds-like search on, so the checks after parsing also apply to --words:
      // combined with --pairs, say, it is refused just as --like would be.
      r.like = true;
    });
    Value(c, "--limit", [&](const std::string& v) {
      // ParseCount gives at least 1, so the cast to an unsigned type cannot wrap a negative number
      // into a huge limit.
      r.limit = static_cast<std::size_t>(ParseCount("--limit", v));
    });
  }
  if (entry.accepts & kFormatOption) {
    Value(c, "--format", [&](const std::string& v) {
      line.format = Choice<RhymeFormat>(
          "--format", "text, tsv or json",
          {{"text", RhymeFormat::kText}, {"tsv", RhymeFormat::kTsv}, {"json", RhymeFormat::kJson}},
          v);
    });
  }
}

// "--stats=1" ⇒ "--stats"; "-o" ⇒ "-o".
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// CLI11's own errors in our words. The command's arguments are those after its name.
[[noreturn]] void FailFor(const CLI::ParseError& error, std::string_view name,
                          const CLI::App& command, const std::vector<std::string>& arguments) {
  // The kind of error is told by its CLI11 class. A test that finds no wording of its own falls
  // through to the next, and CLI11's text is the last resort.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // --mode is the only option a command requires.
    Fail(std::string(name) + " needs --mode N");
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // Either a flag was given a value, or the last option found no value after it.
    for (const std::string& arg : arguments) {
      // After "--" come operands, which may look like options without being any.
      if (arg == "--") break;
      const CLI::Option* option = command.get_option_no_throw(OptionName(arg));
      // An expected maximum of 0 items marks a flag. Options that take a value are skipped here,
      // because "--pos=3" is a proper use of "=".
      if (option != nullptr && option->get_items_expected_max() == 0 && arg.find('=') != arg.npos) {
        Fail(OptionName(arg) + " takes no value");
      }
    }
    // For "search BODY --pos" the last argument is --pos, giving "--pos needs a value". This
    // relies on `arguments` being in the order typed, not in the reversed order handed to CLI11.
    if (!arguments.empty() && arguments.back().starts_with('-')) {
      Fail(arguments.back() + " needs a value");
    }
  }
  Fail(error.what());
}

}  // namespace

// The order of the stages decides which mistake is reported when there are several: command name,
// then option values and missing options, then unknown options, then conflicts between options,
// then operands. It returns a filled CommandLine or throws; a partly filled one never reaches the
// caller.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Runs before the command is looked up, so "--help" works alone, after a command, or after a
  // misspelt one, and whichever of help and version comes first wins. It does not know which
  // arguments are option values: a value of "-h" must be written "--prefix=-h". Anything after
  // "--" is left alone.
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
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& candidate : kCommands) {
    // The command must be the first argument, so an option typed ahead of it is reported as an
    // unknown command.
    if (args[0] == candidate.name) entry = &candidate;
  }
  if (entry == nullptr) Fail("unknown command '" + args[0] + "'");
  line.command = entry->command;

  // The command alone, without the others as CLI11 subcommands: an operand that happens to be
  // a command's name ("rhyme sound") must stay an operand.
  OperandsAsTyped command;
  // Called without a name, this removes the help option CLI11 adds by itself; help has already
  // been answered above.
  command.set_help_flag();
  // Without this, CLI11 would throw at the first argument it does not recognise, operands
  // included, instead of collecting them for Operands and UnknownOptions.
  command.allow_extras();
  AddOptions(&command, *entry, line);

  // "--suffix=" gives the empty value, which CLI11 would look for in the next argument.
  std::vector<std::string> arguments;
  for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
    // The mark and all that follows are copied unchanged, so an operand such as "--suffix=" after
    // it is not split in two.
    if (*arg == "--") {
      arguments.insert(arguments.end(), arg, args.end());
      break;
    }
    const CLI::Option* option =
        arg->ends_with('=') ? command.get_option_no_throw(OptionName(*arg)) : nullptr;
    // For "--suffix=" this pushes "--suffix" and then an empty argument. Flags, and names this
    // command does not know, go through as typed and are judged later.
    if (option != nullptr && option->get_items_expected_max() > 0) {
      arguments.push_back(OptionName(*arg));
      arguments.emplace_back();
    } else {
      arguments.push_back(*arg);
    }
  }
  // CLI11's vector overload expects the last argument first and changes the vector it is given.
  // `arguments` keeps the typed order for FailFor.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    command.parse(reversed);
  } catch (const CLI::ParseError& error) {
    FailFor(error, entry->name, command, arguments);
  }
  // Comes before the operand checks: in "search --bogus 3 BODY" the 3 is left over as an operand,
  // and "too many arguments" would hide the real mistake. The body always throws, so the first
  // unknown option is the one reported.
  for (const std::string& extra : command.UnknownOptions()) {
    const std::string name = OptionName(extra);
    // An option of another command is named as such.
    for (const CommandEntry& other : kCommands) {
      // Built just to look the name up. It is never parsed, so the callbacks never run and
      // `unused` is never written. "body --pos 2 WORD" thus gives "body does not take --pos".
      CLI::App other_command;
      CommandLine unused;
      AddOptions(&other_command, other, unused);
      if (other_command.get_option_no_throw(name) != nullptr) {
        Fail(std::string(entry->name) + " does not take " + name);
      }
    }
    Fail("unknown option " + name);
  }

  const char* kinds[] = {"--tail", "--head", "--exact"};
  std::size_t kinds_given = 0;
  for (const char* kind : kinds) {
    // For commands without the rhyme options the lookup gives null and the sum stays 0, so the
    // check needs no test of the command.
    if (const CLI::Option* option = command.get_option_no_throw(kind)) {
      kinds_given += option->count();
    }
  }
  // Each of the three callbacks has already set the same field by now, so without this check one
  // of them would silently win.
  if (kinds_given > 1) Fail("give only one of --tail, --head and --exact");
  if (line.rhyme.like) {
    // A sounds-like search compares whole sounds: the options of an end or a start are no use.
    for (const char* other :
         {"--tail", "--head", "--exact", "--ignore-nq", "--strict", "--pairs"}) {
      const CLI::Option* option = command.get_option_no_throw(other);
      // Asks CLI11 whether the option was given, since a field holding its default cannot tell
      // that.
      if (option != nullptr && option->count() > 0) {
        Fail(std::string("--like compares whole sounds and takes no ") + other);
      }
    }
  }

  std::vector<std::string> operands = command.Operands();
  // Handled before the test for missing operands because verse may have none; `inputs` is then
  // empty, and "-" is passed on as typed.
  if (line.command == Command::kVerse) {
    // The lyric's file, or standard input ("-", the default).
    if (operands.size() > 1) Fail("too many arguments: '" + operands[1] + "'");
    line.inputs = std::move(operands);
    return line;
  }
  // Gives "rhyme needs QUERY" or "import needs at least one MeCab CSV file".
  if (operands.empty()) Fail(std::string(entry->name) + " needs " + std::string(entry->operand));
  if (line.command == Command::kImport) {
    // File names are kept as raw bytes and not put through TextOf, so a path need not be valid
    // UTF-8.
    line.inputs = std::move(operands);
    return line;
  }
  // Names the second operand, the first one too many; often it is the rest of a phrase typed
  // without quotes.
  if (operands.size() > 1) Fail("too many arguments: '" + operands[1] + "'");
  line.text = TextOf(entry->operand, operands[0]);
  return line;
}

// These three return views of string literals, which last as long as the program, so a caller may
// keep them.
std::string_view HelpText() { return kHelp; }
std::string_view ShortUsage() { return kUsage; }
std::string_view VersionText() { return kVersion; }

}  // namespace tovanel::cli
