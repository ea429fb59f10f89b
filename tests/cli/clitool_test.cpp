// End-to-end tests: the real tovanel-cli binary, run in a fresh temporary folder on the
// fixtures of tests/data, judged by its stdout, stderr and exit status.
#include "../support/sanitizers.h"

#include "dictionary/dictionaryimage.h"
#include "dictionary/encoding.h"
#include "search/collation.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kCli = TOVANEL_CLI_PATH;
const fs::path kData = TOVANEL_TEST_DATA;
const std::string kRhymes = (kData / "rhymes_sjis.csv").string();
const std::string kRhymeIndex = (kData / "rhymeindex_sjis.csv").string();

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Starts `program args...` in `folder` with stdout and stderr on pipes.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const fs::path& folder, int& out_fd, int& err_fd) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd = out_pipe[0];
  err_fd = err_pipe[0];
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (for the condition, at most a minute) until no process works in `folder` any more:
// a run that found no image leaves one to be written by a process of its own, started in
// the run's folder. False when one still does.
bool NoOneWorksIn(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const auto anyone_there = [&] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (fs::read_symlink(entry.path() / "cwd", error) == folder) return true;
    }
    return false;
  };
  while (anyone_there()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A temporary folder per test, removed afterwards; the tool runs with it as working folder.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovanel-cli-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // Not while a background image writer still works in it (a run with images on).
    NoOneWorksIn(fs::canonical(m_folder));
    fs::remove_all(m_folder);
  }

  // Runs the tool to its end, draining both pipes together so neither can fill up.
  Outcome Run(const std::vector<std::string>& args, const std::string& program = kCli) {
    Outcome outcome;
    int out_fd = -1;
    int err_fd = -1;
    const pid_t pid = Spawn(program, args, m_folder, out_fd, err_fd);
    if (pid < 0) return outcome;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_count = 2;
    while (open_count > 0) {
      poll(fds, 2, -1);
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    outcome.status = Wait(pid);
    return outcome;
  }

  fs::path m_folder;
};

struct SearchCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

void PrintTo(const SearchCase& search_case, std::ostream* os) { *os << search_case.name; }

class CliSearch : public Cli, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CliSearch, PrintsResultLinesAndFinalCaption) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin() + 1, {"--dictionary", kRhymes});
  const Outcome outcome = Run(args);
  EXPECT_EQ(outcome.out, GetParam().out);
  EXPECT_EQ(outcome.err, GetParam().err);
  EXPECT_EQ(outcome.status, 0);
}

// Turns the dictionary images on for the runs of one test (the suite runs with them off,
// so nothing is written beside the fixtures), with the cache folder inside the test's folder.
class ImagesOn {
 public:
  explicit ImagesOn(const fs::path& folder) {
    ::unsetenv("TOVANEL_NO_IMAGE");
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  }
  ~ImagesOn() {
    ::setenv("TOVANEL_NO_IMAGE", "1", 1);
    ::unsetenv("XDG_CACHE_HOME");
  }
  ImagesOn(const ImagesOn&) = delete;
  ImagesOn& operator=(const ImagesOn&) = delete;
};

// A first run writes its image in a process of its own once its output is out, in the
// folder the run was started in. Tells whether the image is there and no temporary file of
// it is left, once no process works in its folder (see NoOneWorksIn).
bool ImageWritten(const fs::path& image) {
  const fs::path folder = fs::canonical(image.parent_path());
  if (!NoOneWorksIn(folder)) return false;
  // Built piece by piece: gcc 12's -Wrestrict misreads "." + name + "." at -O3.
  std::string temporary_prefix = ".";
  temporary_prefix += image.filename().string();
  temporary_prefix += '.';
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(temporary_prefix)) return false;
  }
  return fs::exists(image);
}

// Every search case again on a copy of the fixture, once converting the file (and writing
// its image) and once from the image: the same output, caption and status.
TEST_P(CliSearch, ImageGivesTheSameOutput) {
  const ImagesOn images(m_folder);
  const fs::path copy = m_folder / "rhymes.csv";
  fs::copy_file(kRhymes, copy);
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin() + 1, {"--dictionary", copy.string()});
  for (const char* run : {"converted", "mapped"}) {
    SCOPED_TRACE(run);
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.out, GetParam().out);
    EXPECT_EQ(outcome.err, GetParam().err);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(ImageWritten(m_folder / "rhymes.csv.img"));
  }
}

const std::string kOuten = "おうてん 横転,名詞,サ変接続,*,*,*,*,横転,オーテン,オウテン,\n";
const std::string kKouen = "こうえん 公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,\n";
const std::string kSoumenKanji = "そうめん 素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\n";
const std::string kSoumenKana = "そうめん そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,\n";
const std::string kPokemon =
    "ぽけもん ポケモン,名詞,固有名詞,一般,*,*,*,ポケモン,ポケモン,ポケモン,\n";
const std::string kToei = "とうえい 東映,名詞,固有名詞,組織,*,*,*,東映,トーエー,トウエイ,\n";
const std::string kTakahashi = "たかはし 髙橋,名詞,固有名詞,人名,姓,*,*,髙橋,タカハシ,タカハシ,\n";

INSTANTIATE_TEST_SUITE_P(
    Fixture, CliSearch,
    ::testing::Values(
        // Sorted by whole line: reading first, then the entry (kana before kanji).
        SearchCase{"RhymeSorted",
                   {"search", "OUEん"},
                   kOuten + kKouen + kSoumenKana + kSoumenKanji,
                   "Tovanel 4 items found.\n"},
        SearchCase{"RhymeInDictionaryOrder",
                   {"search", "--no-sort", "OUEん"},
                   kSoumenKanji + kSoumenKana + kKouen + kOuten,
                   "Tovanel 4 items found.\n"},
        // The count covers all 11 lines, the filtered ones too.
        SearchCase{"ProperNounFilterCountsAllMatches",
                   {"search", "--pos", "5", "--no-sort", "[^,]*?"},
                   kPokemon + kToei + kTakahashi,
                   "Tovanel 11 items found.\n"},
        SearchCase{"VerbFilter",
                   {"search", "--pos=2", "[^,]*?"},
                   "こごえる 凍える,動詞,自立,*,*,一段,基本形,凍える,コゴエル,コゴエル,\n",
                   "Tovanel 11 items found.\n"},
        SearchCase{"NoGroupGivesMatchedTextOnly",
                   {"search", "--prefix", "^", "--suffix", "", "公園"},
                   "公園\n",
                   "Tovanel 1 items found.\n"},
        SearchCase{"NoMatch", {"search", "ヌヌヌ"}, "", "Tovanel 0 items found.\n"},
        SearchCase{"QuickEndsWith",
                   {"quick", "--mode", "1", "--no-sort", "ん"},
                   kSoumenKanji + kSoumenKana + kPokemon + kKouen + kOuten,
                   "Tovanel 5 items found.\n"},
        SearchCase{"QuickFourCharactersEndingWith",
                   {"quick", "--mode", "12", "O.Oん"},
                   kPokemon,
                   "Tovanel 1 items found.\n"},
        SearchCase{"OptionsAfterBody",
                   {"search", "とうえい", "--no-sort"},
                   kToei,
                   "Tovanel 1 items found.\n"}),
    [](const ::testing::TestParamInfo<SearchCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(Cli, ShiftJisOutputIsTheExactResultBoxBytes) {
  const Outcome outcome =
      Run({"search", "--dictionary", kRhymes, "--encoding", "shift_jis", "たかはし"});
  // "たかはし " in code page 932, then the dictionary line as stored (髙 is 0xFBFC).
  std::string line;
  std::istringstream lines(ReadBytes(kRhymes));
  while (std::getline(lines, line) && line.find("\xFB\xFC") == std::string::npos) {
  }
  ASSERT_EQ(line.back(), '\r');
  EXPECT_EQ(outcome.out, "\x82\xBD\x82\xA9\x82\xCD\x82\xB5 " + line + "\n");
  EXPECT_EQ(outcome.err, "Tovanel 1 items found.\n");
  EXPECT_EQ(outcome.status, 0);
}

// --stats adds the phases' times after the caption and changes nothing on stdout.
TEST_F(Cli, StatsFollowTheCaptionWithEveryPhase) {
  const Outcome plain = Run({"search", "--dictionary", kRhymes, "OUEん"});
  const Outcome outcome = Run({"search", "--stats", "--dictionary", kRhymes, "OUEん"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, plain.out);
  ASSERT_TRUE(outcome.err.starts_with(plain.err)) << outcome.err;
  std::istringstream lines(outcome.err.substr(plain.err.size()));
  std::vector<std::string> phases;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t unit = line.rfind(" ms");
    ASSERT_EQ(unit, line.size() - 3) << line;
    const std::size_t space = line.rfind(' ', unit - 1);
    ASSERT_NE(space, std::string::npos) << line;
    EXPECT_GE(std::stod(line.substr(space + 1, unit - space - 1)), 0.0) << line;
    phases.push_back(line.substr(0, space));
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"loading", "converting", "matching", "building lines",
                                              "sorting", "printing"}));
}

// The message names the place in the typed body; it ends in ")", so the full-stop rule adds
// nothing.
TEST_F(Cli, InvalidPatternLeavesWaitCaptionAndAJapaneseMessage) {
  const Outcome outcome = Run({"search", "--dictionary", kRhymes, "[ア"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Tovanel wait...\n正規表現の誤り: 入力の 2 文字目「ア」の後: ] がありません "
            "(missing terminating ] for character class)\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Cli, MissingDictionaryIsAnErrorWithoutCaption) {
  const std::string path = (m_folder / "none.csv").string();
  const Outcome outcome = Run({"quick", "--mode", "0", "--dictionary", path, "そう"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ファイル " + path + " は開けません.\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Cli, DefaultDictionaryLiesBesideTheExecutableNotTheWorkingFolder) {
  const fs::path bin = m_folder / "bin";
  fs::create_directories(bin / "dic");
  fs::copy_file(kCli, bin / "tovanel-cli");
  fs::copy_file(kRhymes, bin / "dic" / "naist-jdic_sjis.csv");
  const Outcome outcome = Run({"search", "こうえん"}, (bin / "tovanel-cli").string());
  EXPECT_EQ(outcome.out, kKouen);
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Cli, QuickWithEmptyWordOrModeOutsideRangeDoesNothing) {
  // No dictionary is there either: nothing may even be loaded.
  for (const char* mode : {"0", "-1", "17", "99999999999999999999"}) {
    for (const char* word : {"", "ん"}) {
      if (std::string_view(word) == "ん" && std::string_view(mode) == "0") continue;
      const Outcome outcome = Run({"quick", "--mode", mode, "--dictionary", "none.csv", word});
      EXPECT_EQ(outcome.out + outcome.err, "") << mode << " " << word;
      EXPECT_EQ(outcome.status, 0) << mode << " " << word;
    }
  }
}

TEST_F(Cli, BodyAndPatternPrintTheirText) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"body", "--mode", "16", "ん"}, "[^,][^,][^,][^,][^,][^,][^,]ん\n"},
      {{"body", "--mode", "4", "かな"}, "かな[^,]\n"},
      {{"body", "--mode", "12", "OUEん"}, "OUEん\n"},
      {{"body", "--mode", "2", "ん"}, "[^,]*?ん[^,]*?\n"},
      {{"body", "--mode", "17", "ん"}, ""},
      {{"pattern", "OUEん"},
       "^.*?,([オコゴソゾトドノホボポモヨロヲ][ウクグスズツヅヌフブプムユル]"
       "[エケゲセゼテデネヘベペメレヱ]ン),$\n"},
      {{"pattern", "--prefix", "^", "--suffix=$", "そう."}, "^ソウ[^,]$\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// Each usage error: exit status 2, nothing on stdout, one line that names the option and the
// value given, then the short usage.
TEST_F(Cli, UsageErrorsNameTheOptionAndTheValue) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string mora = "--mora takes MIN, MIN-MAX or MIN- (whole numbers from 1), not ";
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"search"}, "search needs BODY"},
      {{"search", "a", "b"}, "too many arguments: 'b'"},
      {{"search", "--pos", "7", "x"}, "--pos takes a number from 0 to 6, not '7'"},
      {{"search", "--pos=", "x"}, "--pos takes a number from 0 to 6, not ''"},
      {{"search", "--encoding", "latin1", "x"},
       "--encoding takes utf-8 or shift_jis, not 'latin1'"},
      {{"search", "--bogus", "x"}, "unknown option --bogus"},
      {{"search", "--bogus=1", "x"}, "unknown option --bogus"},
      {{"search", "-x", "x"}, "unknown option -x"},
      {{"search", "x", "--dictionary"}, "--dictionary needs a value"},
      {{"search", "--no-sort=yes", "x"}, "--no-sort takes no value"},
      {{"search", "--timeout", "0", "x"}, "--timeout takes a number of seconds above 0, not '0'"},
      {{"search", "--timeout", "soon", "x"},
       "--timeout takes a number of seconds above 0, not 'soon'"},
      {{"search", "--pairs", "x"}, "search does not take --pairs"},
      {{"quick", "ん"}, "quick needs --mode N"},
      {{"quick", "--mode", "1"}, "quick needs WORD"},
      {{"body", "--mode", "two", "ん"}, "--mode takes a whole number, not 'two'"},
      {{"body", "--mode", "1", "--timeout", "5", "ん"}, "body does not take --timeout"},
      {{"pattern", "--pos", "1", "x"}, "pattern does not take --pos"},
      {{"import"}, "import needs at least one MeCab CSV file"},
      {{"verse", "--format", "xml"}, "--format takes text, tsv, json or html, not 'xml'"},
      {{"rhyme", "--format", "html", "a"}, "--format takes text, tsv or json, not 'html'"},
      {{"verse", "--tail", "2"}, "verse does not take --tail"},
      {{"verse", "a.txt", "b.txt"}, "too many arguments: 'b.txt'"},
      {{"import", "--from", "latin1", "a.csv"},
       "--from takes euc-jp, utf-8 or shift_jis, not 'latin1'"},
      {{"import", "-o", "", "a.csv"}, "-o/--output takes a file name, not ''"},
      {{"import", "a.csv", "-o"}, "-o needs a value"},
      {{"rhyme"}, "rhyme needs QUERY"},
      {{"rhyme", "--head", "2", "--exact", "ooeN"}, "give only one of --tail, --head and --exact"},
      {{"rhyme", "--tail", "2", "--head", "2", "ooeN"},
       "give only one of --tail, --head and --exact"},
      {{"rhyme", "--tail", "0", "ooeN"}, "--tail takes a whole number from 1, not '0'"},
      {{"rhyme", "--head", "x", "ooeN"}, "--head takes a whole number from 1, not 'x'"},
      {{"rhyme", "--mora", "5-3", "ooeN"}, "--mora 5-3 is upside down: MIN must not exceed MAX"},
      {{"rhyme", "--mora", "-3", "ooeN"}, mora + "'-3'"},
      {{"rhyme", "--mora", "x", "ooeN"}, mora + "'x'"},
      {{"rhyme", "--mora", "3-x", "ooeN"}, mora + "'3-x'"},
      {{"rhyme", "--limit", "-1", "ooeN"}, "--limit takes a whole number from 1, not '-1'"},
      {{"rhyme", "--format", "xml", "ooeN"}, "--format takes text, tsv or json, not 'xml'"},
      {{"rhyme", "ooeN", "--format"}, "--format needs a value"},
      {{"rhyme", "--exact=yes", "ooeN"}, "--exact takes no value"},
      {{"rhyme", "--pos", "1", "ooeN"}, "rhyme does not take --pos"},
      {{"sound"}, "sound needs TEXT"},
      {{"sound", "--dictionary", "d.csv", "x"}, "sound does not take --dictionary"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += " '" + arg + "'";
    SCOPED_TRACE(shown);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    const std::size_t line_end = outcome.err.find('\n');
    EXPECT_EQ(outcome.err.substr(0, line_end), "tovanel-cli: " + c.message);
    EXPECT_TRUE(outcome.err.substr(line_end + 1).starts_with("usage: tovanel-cli search"))
        << outcome.err;
  }
}

// The ways of writing options the tool has always taken: "--name=value", a value that starts
// with "-", options after the operand, "--" before an operand that starts with "-", an
// option given twice (the last counts).
TEST_F(Cli, OptionsInEveryAcceptedForm) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"pattern", "--prefix=^", "--suffix", "-$", "そう"}, "^ソウ-$\n"},
      {{"pattern", "そう", "--prefix", "-", "--suffix="}, "-ソウ\n"},
      {{"pattern", "--prefix", "^", "--suffix", "$", "--", "-そう"}, "^-ソウ$\n"},
      {{"pattern", "--prefix", "a", "--prefix", "^", "--suffix", "$", "-"}, "^-$\n"},
      {{"body", "--mode=+1", "ん"}, "[^,]*?ん\n"},
      // An operand that is a command's name is still an operand.
      {{"pattern", "--prefix", "", "--suffix", "", "search"}, "search\n"},
      {{"body", "--mode", "0", "rhyme"}, "rhyme[^,]*?\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// Every operand and option value reaches the command as typed: no list in brackets, no
// split at commas, nothing taken for an option after "--". `body --mode 0` prints its operand
// as given before "[^,]*?"; `pattern` puts its prefix and suffix around the body as given.
TEST_F(Cli, ArgumentsReachTheCommandAsTyped) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string rest = "[^,]*?\n";
  const Case cases[] = {
      {{"pattern", "[AI]"},
       "^.*?,([[アカガサザタダナハバパマヤラワ][イキギシジチヂニヒビピミリヰ]]),$\n"},
      {{"body", "--mode", "0", "[AI]"}, "[AI]" + rest},
      {{"body", "--mode", "0", "[A,I]"}, "[A,I]" + rest},
      {{"body", "--mode", "0", "[x]"}, "[x]" + rest},
      {{"body", "--mode", "0", "a,b"}, "a,b" + rest},
      {{"body", "--mode", "0", "a=b"}, "a=b" + rest},
      {{"body", "--mode", "0", "--", "-x"}, "-x" + rest},
      {{"body", "--mode", "0", "--", "--x=[1,2]"}, "--x=[1,2]" + rest},
      {{"body", "--mode", "0", "a b"}, "a b" + rest},
      {{"body", "--mode", "0", "a\nb"}, "a\nb" + rest},
      {{"body", "--mode", "0", "[]"}, "[]" + rest},
      {{"body", "--mode", "0", ""}, ""},
      {{"pattern", "--prefix", "[a,b]", "--suffix", "{c,d}", "x"}, "[a,b]x{c,d}\n"},
      {{"pattern", "--prefix=[A,I]", "--suffix=a=b", "x"}, "[A,I]xa=b\n"},
      {{"pattern", "--prefix", "a b", "--suffix", "\n", "x"}, "a bx\n\n"},
      {{"pattern", "--prefix=-[x]", "--suffix=--", "x"}, "-[x]x--\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += " '" + arg + "'";
    SCOPED_TRACE(shown);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
  // Nor are values in brackets read as lists where an operand is a file, or where two
  // operands would be too many.
  const Outcome verse = Run({"verse", "[x]"});
  EXPECT_EQ(verse.status, 1);
  EXPECT_NE(verse.err.find("[x]"), std::string::npos) << verse.err;
  const Outcome search = Run({"search", "--dictionary", "[d,e].csv", "[A,I]"});
  EXPECT_EQ(search.status, 1);
  EXPECT_NE(search.err.find("[d,e].csv"), std::string::npos) << search.err;
}

// A pattern that backtracks on every line of a sizeable dictionary would run for minutes;
// the time limit ends it with a message, exit status 1 and nothing on stdout, while a search
// that ends in time is not touched by the limit.
TEST_F(Cli, TimeoutEndsASearchWithoutPrintingAShortenedResult) {
  std::u16string text;
  for (int i = 0; i < 60000; ++i) text += u"語ソウメン,名詞,一般,*,*,*,*,語,ソウメン,ソウメン,\r\n";
  const std::string dictionary = (m_folder / "large.csv").string();
  WriteBytes(dictionary, tovanel::dictionary::EncodeShiftJis(text));
  const auto begin = std::chrono::steady_clock::now();
  const Outcome outcome = Run({"search", "--dictionary", dictionary, "--timeout", "0.5",
                               "--no-sort", "--prefix", "^(.*?,)*(.*?,)*(.*?,)*Q(", "ン"});
  const auto spent = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Tovanel wait...\n検索を中止しました (--timeout 0.5 秒を超えました)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_LT(spent, std::chrono::seconds(5));

  const Outcome in_time = Run({"search", "--dictionary", kRhymes, "--timeout", "60", "OUEん"});
  EXPECT_EQ(in_time.out, kOuten + kKouen + kSoumenKana + kSoumenKanji);
  EXPECT_EQ(in_time.err, "Tovanel 4 items found.\n");
  EXPECT_EQ(in_time.status, 0);
}

// Without a --timeout an unsorted search prints its lines straight from the matches; with
// one they are built first, as the window gets them. Both print the same bytes, over blocks
// of lines encoded on two threads, filtered or not, with a reading or without.
TEST_F(Cli, LinesMadeFromTheMatchesAreTheLinesBuilt) {
  std::u16string text;
  for (int i = 0; i < 40000; ++i) {
    text += i % 3 == 0 ? u"走る,動詞,自立,*,*,*,*,走る,ハシル,ハシル,\r\n"
                       : u"素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\n";
  }
  const std::string dictionary = (m_folder / "mixed.csv").string();
  WriteBytes(dictionary, tovanel::dictionary::EncodeShiftJis(text));
  const std::vector<std::vector<std::string>> cases = {
      {"--no-sort", "[^,]*?"},
      {"--no-sort", "--pos", "2", "[^,]*?"},
      {"--no-sort", "--prefix", "^", "--suffix", "", "素"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> plain = {"search", "--dictionary", dictionary};
    plain.insert(plain.end(), args.begin(), args.end());
    std::vector<std::string> timed = plain;
    timed.insert(timed.begin() + 1, {"--timeout", "600"});
    const Outcome made = Run(plain);
    const Outcome built = Run(timed);
    EXPECT_GT(made.out.size(), 100000u) << args.back();
    EXPECT_EQ(made.out, built.out) << args.back();
    EXPECT_EQ(made.err, built.err) << args.back();
  }
}

TEST_F(Cli, HelpAndVersionGoToStdout) {
  const Outcome help = Run({"search", "--help"});
  EXPECT_NE(help.out.find("--encoding utf-8|shift_jis"), std::string::npos);
  EXPECT_EQ(help.status, 0);
  const Outcome version = Run({"--version"});
  EXPECT_TRUE(version.out.starts_with("tovanel-cli ")) << version.out;
  EXPECT_EQ(version.status, 0);
}

TEST_F(Cli, LongResultsComeOutWholeAndInOrder) {
  // 90,000 different lines: the output is encoded in blocks, every other one on a second
  // thread, and written in order.
  const std::u16string kana =
      u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ";
  std::u16string text;
  std::string expected;
  for (std::size_t n = 0; n < 90000; ++n) {
    std::u16string reading;
    for (std::size_t rest = n; reading.empty() || rest > 0; rest /= kana.size())
      reading += kana[rest % kana.size()];
    const std::u16string line =
        u"語" + reading + u",名詞,一般,*,*,*,*,語," + reading + u"," + reading + u",";
    text += line + u"\r\n";
    std::u16string shown = reading;  // in hiragana
    for (char16_t& c : shown) c = static_cast<char16_t>(c - 0x60);
    expected += tovanel::dictionary::Utf16ToUtf8(shown + u" " + line) + "\n";
  }
  WriteBytes(m_folder / "long.csv", tovanel::dictionary::EncodeShiftJis(text));
  const Outcome outcome = Run({"search", "--no-sort", "--dictionary", "long.csv", "[^,]*?"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "Tovanel 90000 items found.\n");
  EXPECT_TRUE(outcome.out == expected)
      << outcome.out.size() << " bytes against " << expected.size();
}

TEST_F(Cli, ClosedPipeEndsQuietlyWithStatusZero) {
  // Far more output than a pipe holds, so the tool is still writing when the reader goes,
  // and lines enough for the output to be encoded on two threads.
  const std::string lines = ReadBytes(kRhymes);
  std::string big;
  for (int i = 0; i < 8000; ++i) big += lines;
  WriteBytes(m_folder / "big.csv", big);
  int out_fd = -1;
  int err_fd = -1;
  const pid_t pid = Spawn(kCli, {"search", "--no-sort", "--dictionary", "big.csv", "[^,]*?"},
                          m_folder, out_fd, err_fd);
  ASSERT_GT(pid, 0);
  char buffer[100];
  ASSERT_GT(read(out_fd, buffer, sizeof buffer), 0);
  close(out_fd);
  std::string err;
  ssize_t n = 0;
  while ((n = read(err_fd, buffer, sizeof buffer)) > 0)
    err.append(buffer, static_cast<std::size_t>(n));
  close(err_fd);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(err, "");
}

TEST_F(Cli, ImportWritesOurLinesSkipsAndCounts) {
  const std::string input = (kData / "mecab_sample_eucjp.csv").string();
  const Outcome outcome = Run({"import", input});
  EXPECT_EQ(outcome.out, ReadBytes(kData / "mecab_sample_expected_sjis.csv"));
  EXPECT_EQ(outcome.err,
            "read 9 entries, wrote 3 lines, dropped 1 duplicates\n"
            "skipped 1 with too few columns, 1 without reading, 1 with a comma in a field, "
            "1 not in Shift-JIS, 1 undecodable\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Cli, ImportedFileIsSearchableAndRepeatsAcrossFilesDrop) {
  const std::string input = (kData / "mecab_sample_eucjp.csv").string();
  const Outcome imported = Run({"import", "-o", "dic.csv", input, input});
  EXPECT_TRUE(imported.err.starts_with("read 18 entries, wrote 3 lines, dropped 5 duplicates\n"))
      << imported.err;
  EXPECT_EQ(ReadBytes(m_folder / "dic.csv"), ReadBytes(kData / "mecab_sample_expected_sjis.csv"));
  const Outcome found = Run({"search", "--dictionary", "dic.csv", "こうえん"});
  EXPECT_EQ(found.out, kKouen);
}

TEST_F(Cli, ImportOfUnreadableFileIsAnError) {
  const Outcome outcome = Run({"import", "-o", "dic.csv", "missing.csv"});
  EXPECT_EQ(outcome.err, "ファイル missing.csv は開けません.\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(fs::exists(m_folder / "dic.csv"));
}

TEST_F(Cli, FullDictionaryFindsSoumenInReadingOrder) {
  const fs::path dictionary = fs::path(kCli).parent_path() / "dic" / "naist-jdic_sjis.csv";
  if (!fs::exists(dictionary)) GTEST_SKIP() << "no " << dictionary << " (scripts/build-dictionary)";
  const Outcome outcome = Run({"search", "OUEん"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\nそうめん 素麺,名詞,"), std::string::npos);

  std::vector<std::u16string> lines;
  std::istringstream stream(outcome.out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(tovanel::dictionary::Utf8ToUtf16(line));
  }
  EXPECT_EQ(outcome.err, "Tovanel " + std::to_string(lines.size()) + " items found.\n");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_LE(tovanel::search::CompareLines(lines[i - 1], lines[i]), 0) << i;
  }
}

// Rhyme by sound on the fixture dictionary and its commonness file.
TEST_F(Cli, RhymePrintsEachFormatAndTheCountBeforeTheLimit) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      // --tail 2 asks for rhymes of 2 morae: agreement past them adds nothing, so the cost
      // decides among those of the query's length (+8 for agreeing in all that is asked).
      {{"--format", "tsv", "--tail", "2", "ooeN"},
       "しょうねん\tooeN\t4\t4\t少年\t2000\t24\n"
       "こうえん\tooeN\t4\t4\t公園\t2500\t24\n"
       "かーてん\taaeN\t4\t2\tカーテン\t2810\t24\n"
       "らーめん\taaeN\t4\t2\tラーメン\t2834\t24\n"
       "そうめん\tooeN\t4\t4\t素麺、そうめん\t3000\t24\n"
       "おうてん\tooeN\t4\t4\t横転\t5000\t24\n"
       "めん\teN\t2\t2\t面、麺\t3500\t10\n"
       "はやがてん\taaaeN\t5\t2\t早合点\t2810\t6\n"},  // a mora longer: −4
      {{"--exact", "--limit", "2", "oooo"},
       "こうこう  高校  (oooo, 4 morae, 4 matching, cost 2061, score 49)\n"
       "こうぎょう  工業  (oooo, 4 morae, 4 matching, cost 2193, score 49)\n"},
      {{"--format", "json", "--exact", "--proper", "OOOO"},
       "{\"reading\":\"こうこう\",\"key\":\"oooo\",\"morae\":4,\"matching\":4,\"surfaces\":["
       "\"高校\"],"
       "\"cost\":2061,\"score\":49}\n"
       "{\"reading\":\"こうぎょう\",\"key\":\"oooo\",\"morae\":4,\"matching\":4,\"surfaces\":["
       "\"工業\"],"
       "\"cost\":2193,\"score\":49}\n"
       "{\"reading\":\"とうきょう\",\"key\":\"oooo\",\"morae\":4,\"matching\":4,\"surfaces\":["
       "\"東京\"],"
       "\"cost\":3451,\"score\":49}\n"
       "{\"reading\":\"こうじょう\",\"key\":\"oooo\",\"morae\":4,\"matching\":4,\"surfaces\":["
       "\"工場\"],"
       "\"cost\":null,\"score\":49}\n"},
      // Two nouns glued (貝 砂糖, 明日 外) are no phrase: no pair.
      {{"--format", "tsv", "--pairs", "AIAOO"}, ""},
      {{"--format", "tsv", "--exact", "--ignore-nq", "oっo"},
       "ちょっと\toQo\t3\t2\tちょっと\t1000\t10\n"
       "そと\too\t2\t2\t外\t4500\t10\n"},
      {{"--format", "tsv", "--exact", "--all", "ooe"}, "こごえ\tooe\t3\t3\t凍え\t3000\t44\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"rhyme", "--dictionary", kRhymeIndex};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Run(args);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.status, 0);
  }
  const Outcome limited =
      Run({"rhyme", "--dictionary", kRhymeIndex, "--tail", "2", "--limit", "1", "ooeN"});
  EXPECT_EQ(limited.out, "しょうねん  少年  (ooeN, 4 morae, 4 matching, cost 2000, score 24)\n");
  EXPECT_EQ(limited.err, "Tovanel 8 items found.\n");
}

TEST_F(Cli, RhymeWithoutCommonnessFileRanksByTheOtherCriteria) {
  fs::copy_file(kRhymeIndex, m_folder / "plain.csv");
  const Outcome outcome =
      Run({"rhyme", "--dictionary", "plain.csv", "--strict", "--format", "tsv", "ooeN"});
  EXPECT_EQ(outcome.out,
            "おうてん\tooeN\t4\t4\t横転\t\t49\n"
            "こうえん\tooeN\t4\t4\t公園\t\t49\n"
            "しょうねん\tooeN\t4\t4\t少年\t\t49\n"
            "そうめん\tooeN\t4\t4\t素麺、そうめん\t\t49\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Cli, RhymeBadInputIsAMessageAndNothingWritten) {
  WriteBytes(m_folder / "nosound.csv", "ABC,x,y,\r\n");
  std::string long_query;
  for (int i = 0; i < 10000; ++i) long_query += "ー";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status = 1;  // 2: the command line's fault, a usage error
  };
  const Case cases[] = {
      {{"rhyme", "--dictionary", kRhymeIndex, ""}, "the query is empty."},
      {{"rhyme", "--dictionary", kRhymeIndex, "ーa"},
       "\"ーa\" begins with ー, which has no vowel before it to lengthen."},
      {{"rhyme", "--dictionary", kRhymeIndex, "--tail", "5", "ooeN"},
       "tovanel-cli: the tail of 5 morae is longer than the query's 4\nusage:",
       2},
      {{"rhyme", "--dictionary", kRhymeIndex, "--head", "9", "ラーメン"},
       "tovanel-cli: the head of 9 morae is longer than the query's 4\nusage:",
       2},
      {{"rhyme", "--dictionary", "nosound.csv", "ooeN"}, "no line of the dictionary has a sound"},
      {{"rhyme", "--dictionary", "missing.csv", "ooeN"}, "ファイル missing.csv は開けません."},
      {{"sound", "ー"}, "\"ー\" begins with ー, which has no vowel before it to lengthen."},
      // Named by its length: echoed, it would bury the message.
      {{"rhyme", "--dictionary", kRhymeIndex, long_query},
       "the query of 10000 characters begins with ー"},
      {{"rhyme", "--dictionary", "", "ooeN"}, "--dictionary takes a file name, not ''", 2},
      {{"search", "--dictionary", "", "x"}, "--dictionary takes a file name, not ''", 2},
      {{"rhyme", "--dictionary", kRhymeIndex, "\x82\xA0"},
       "QUERY is not UTF-8 text (2 bytes); give it in UTF-8",
       2},
      {{"search", "--prefix", "\xFF", "x"}, "--prefix is not UTF-8 text (1 bytes)", 2},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    SCOPED_TRACE(c.args.back().substr(0, 20));
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err.substr(0, 500);
    EXPECT_LT(outcome.err.size(), 2000u);
  }
}

TEST_F(Cli, SoundShowsTokensMoraeKeyAndCount) {
  const Outcome key = Run({"sound", "OUEん"});
  EXPECT_EQ(key.out, "morae\to u e N\nkey\toueN\ncount\t4\n");
  EXPECT_EQ(key.status, 0);
  if (!fs::exists("/var/lib/mecab/dic/naist-jdic/sys.dic")) GTEST_SKIP() << "no mecab-naist-jdic";
  const Outcome text = Run({"sound", "東京のラーメン"});
  EXPECT_EQ(text.out,
            "token\t東京\tトーキョー\ntoken\tの\tノ\ntoken\tラーメン\tラーメン\n"
            "morae\tト ー キョ ー ノ ラ ー メ ン\nkey\toooooaaeN\ncount\t9\n");
  EXPECT_EQ(text.status, 0);
}

TEST_F(Cli, ImportWritesTheCommonnessFileBesideTheDictionary) {
  const std::string input = (kData / "mecab_sample_eucjp.csv").string();
  const Outcome imported = Run({"import", "-o", "dic.csv", input});
  EXPECT_EQ(imported.status, 0);
  EXPECT_TRUE(fs::exists(m_folder / "dic.cost"));
  // The dictionary keeps its exact bytes; the costs rank the rhymes.
  EXPECT_EQ(ReadBytes(m_folder / "dic.csv"), ReadBytes(kData / "mecab_sample_expected_sjis.csv"));
  const Outcome found = Run({"rhyme", "--dictionary", "dic.csv", "--format", "tsv", "OOEN"});
  EXPECT_EQ(found.out,
            "こうえん\tooeN\t4\t4\t公園\t5000\t49\nそうめん\tooeN\t4\t4\tそうめん\t5543\t49\n");
}

// The tool's messages about what the user gave, and the output kept whole around odd input.
TEST_F(Cli, QueryIsTrimmedOfLineBreaksLikeSpaces) {
  const Outcome plain = Run({"rhyme", "--dictionary", kRhymeIndex, "--format", "tsv", "ooeN"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* query : {"\nooeN\n", " ooeN\r\n", "\tooeN\u3000\n"}) {
    const Outcome outcome = Run({"rhyme", "--dictionary", kRhymeIndex, "--format", "tsv", query});
    EXPECT_EQ(outcome.out, plain.out) << query;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  EXPECT_EQ(Run({"sound", "OUEん\n"}).out, "morae\to u e N\nkey\toueN\ncount\t4\n");
}

// A surface holding 、 (the surfaces' separator) or a tab stays one surface in one column.
TEST_F(Cli, TsvEscapesTabsAndTheSeparatorInsideASurface) {
  WriteBytes(m_folder / "odd.csv",
             tovanel::dictionary::EncodeShiftJis(
                 u"ソー、メン,名詞,一般,*,*,*,*,ソー、メン,ソーメン,ソウメン,\r\n"
                 u"素\t麺,名詞,一般,*,*,*,*,素\t麺,ソーメン,ソウメン,\r\n"
                 u"麺\\,名詞,一般,*,*,*,*,麺\\,メン,メン,\r\n"));
  const Outcome outcome =
      Run({"rhyme", "--dictionary", "odd.csv", "--format", "tsv", "--tail", "2", "ooeN"});
  EXPECT_EQ(outcome.out,
            "そうめん\tooeN\t4\t4\tソー\\、メン、素\\t麺\t\t24\n"
            "めん\teN\t2\t2\t麺\\\\\t\t10\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(Cli, FullOutputNamesTheFileAndTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Outcome outcome =
      Run({"-c", "exec \"$0\" \"$@\" >/dev/full", kCli, "search", "--dictionary", kRhymes, "OUEん"},
          "/bin/sh");
  EXPECT_EQ(outcome.err, "ファイル /dev/full に書き込めません: No space left on device.\n");
  EXPECT_EQ(outcome.status, 1);
  const Outcome import = Run({"-c", "exec \"$0\" \"$@\" >/dev/full", kCli, "import",
                              (kData / "mecab_sample_eucjp.csv").string()},
                             "/bin/sh");
  EXPECT_EQ(import.err, "ファイル /dev/full に書き込めません: No space left on device.\n");
  EXPECT_EQ(import.status, 1);
}

using tovanel::testing_support::kSanitizedAllocator;

// rhyme and search give the same message for a dictionary that memory cannot hold, never
// "std::bad_alloc".
TEST_F(Cli, DictionaryTooLargeForMemoryIsNamedByRhymeAsBySearch) {
  if (kSanitizedAllocator) {
    GTEST_SKIP() << "the sanitizers' allocators end the process on a failed allocation";
  }
  const fs::path huge = m_folder / "huge.csv";
  WriteBytes(huge, "");
  fs::resize_file(huge, std::uintmax_t{64} << 30);  // sparse: no room taken on the disk
  const std::string message = "ファイル " + huge.string() + " は大きすぎてメモリに収まりません.\n";
  // Under an address-space limit of 4 GiB, the way a machine with less memory refuses.
  const std::string limited = "ulimit -v 4194304; exec \"$0\" \"$@\"";
  const Outcome search = Run({"-c", limited, kCli, "search", "--dictionary", huge, "x"}, "/bin/sh");
  EXPECT_EQ(search.err, message);
  EXPECT_EQ(search.status, 1);
  const Outcome rhyme =
      Run({"-c", limited, kCli, "rhyme", "--dictionary", huge, "ooeN"}, "/bin/sh");
  EXPECT_EQ(rhyme.err, message);
  EXPECT_EQ(rhyme.status, 1);
}

// A user dictionary imported from UTF-8: an entry with a character outside the BMP (which
// Shift-JIS lacks) is counted and skipped, the others rhyme and print as valid JSON.
TEST_F(Cli, Utf8ImportWithACharacterOutsideTheBmp) {
  WriteBytes(m_folder / "user.csv",
             "𠮷野,1,1,3000,名詞,固有名詞,人名,姓,*,*,𠮷野,ヨシノ,ヨシノ\n"
             "吉野,1,1,3100,名詞,一般,*,*,*,*,吉野,ヨシノ,ヨシノ\n");
  const Outcome imported = Run({"import", "--from", "utf-8", "-o", "dic.csv", "user.csv"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("1 not in Shift-JIS"), std::string::npos) << imported.err;
  const Outcome json =
      Run({"rhyme", "--dictionary", "dic.csv", "--format", "json", "--exact", "--all", "oio"});
  EXPECT_EQ(json.out,
            "{\"reading\":\"よしの\",\"key\":\"oio\",\"morae\":3,\"matching\":3,"
            "\"surfaces\":[\"吉野\"],\"cost\":3100,\"score\":44}\n");
  EXPECT_EQ(json.status, 0) << json.err;
}

// The import's image carries the sort ranks of every line, and sorted searches from it print
// what a search without any image prints.
TEST_F(Cli, ImportedImageCarriesTheSortRanks) {
  const ImagesOn images(m_folder);
  const std::string input = (kData / "mecab_sample_eucjp.csv").string();
  ASSERT_EQ(Run({"import", "-o", "dic.csv", input}).status, 0);
  const std::string path = (m_folder / "dic.csv").string();
  const auto image = tovanel::dictionary::DictionaryImage::Open(
      tovanel::dictionary::ImageCache::BesidePath(path), *tovanel::dictionary::IdentifyFile(path));
  ASSERT_TRUE(image);
  const auto lines = image->SectionOf<std::uint32_t>("LINES");
  const auto ranks = image->SectionOf<std::uint32_t>(tovanel::dictionary::kRanksSection);
  ASSERT_TRUE(lines && ranks);
  EXPECT_EQ(ranks->size(), lines->size());
  EXPECT_GT(ranks->size(), 0u);
  for (const char* body : {"[^,]*?", "[^,]*?ン", "OUEん"}) {
    SCOPED_TRACE(body);
    const Outcome plain = Run({"search", "--no-image", "--dictionary", "dic.csv", body});
    const Outcome mapped = Run({"search", "--dictionary", "dic.csv", body});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(mapped.out, plain.out);
    EXPECT_EQ(mapped.err, plain.err);
  }
}

// The examples a lyricist tries first, on the full dictionary.
TEST_F(Cli, FullDictionaryRhymesEverydayWords) {
  const fs::path dictionary = fs::path(kCli).parent_path() / "dic" / "naist-jdic_sjis.csv";
  if (!fs::exists(dictionary)) GTEST_SKIP() << "no " << dictionary << " (scripts/build-dictionary)";
  if (!fs::exists("/var/lib/mecab/dic/naist-jdic/sys.dic")) GTEST_SKIP() << "no mecab-naist-jdic";
  const Outcome ramen = Run({"rhyme", "ラーメン"});
  ASSERT_EQ(ramen.status, 0) << ramen.err;
  for (const char* word : {"\nかーてん  カーテン  (aaeN", "\nばーげん  バーゲン  (aaeN"}) {
    EXPECT_NE(("\n" + ramen.out).find(word), std::string::npos) << word;
  }
  // The query's own word is no rhyme of it.
  EXPECT_EQ(("\n" + ramen.out).find("\nらーめん  "), std::string::npos);
  const Outcome tokyo = Run({"rhyme", "--format", "tsv", "東京"});
  EXPECT_NE(tokyo.out.find("\tooooo\t"), std::string::npos);  // longer words ending in oooo
  EXPECT_NE(tokyo.out.find("\t工業、"), std::string::npos);
  EXPECT_NE(tokyo.out.find("\t高校、"), std::string::npos);
  EXPECT_EQ(tokyo.out.find("\t東京"), std::string::npos);  // a proper noun
  const Outcome proper = Run({"rhyme", "--format", "tsv", "--proper", "--exact", "oooo"});
  EXPECT_NE(proper.out.find("とうきょう\toooo\t4\t4\t東京"), std::string::npos);
  // Two-word rhymes end in the query's sound, hold no one-kanji word (党 様), and the caption
  // counts the rows listed.
  const Outcome pairs = Run({"rhyme", "--pairs", "--format", "tsv", "東京"});
  ASSERT_EQ(pairs.status, 0) << pairs.err;
  const auto rows = std::count(pairs.out.begin(), pairs.out.end(), '\n');
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 100);  // under the limit: the caption counts them all
  EXPECT_NE(pairs.err.find(std::to_string(rows) + " items found"), std::string::npos) << pairs.err;
  std::istringstream lines(pairs.out);
  for (std::string row; std::getline(lines, row);) {
    const std::string key =
        row.substr(row.find('\t') + 1, row.find('\t', row.find('\t') + 1) - row.find('\t') - 1);
    EXPECT_TRUE(key.ends_with("oooo")) << row;
    for (const char* bound : {"\t党 ", " 党\t", "\t様 ", " 様\t"})
      EXPECT_EQ(row.find(bound), std::string::npos) << row;
  }
}

// What a lyricist reads first on the full dictionary with its commonness file: the everyday
// rhymes within the first rows, and the words 記号 and 固有名詞 as the ordinary nouns they are.
TEST_F(Cli, FullDictionaryRanksEverydayRhymesFirst) {
  const fs::path dictionary = fs::path(kCli).parent_path() / "dic" / "naist-jdic_sjis.csv";
  if (!fs::exists(dictionary)) GTEST_SKIP() << "no " << dictionary << " (scripts/build-dictionary)";
  if (!fs::exists(dictionary.string().substr(0, dictionary.string().size() - 3) + "cost"))
    GTEST_SKIP() << "no commonness file";
  if (!fs::exists("/var/lib/mecab/dic/naist-jdic/sys.dic")) GTEST_SKIP() << "no mecab-naist-jdic";
  struct Case {
    std::vector<std::string> query;
    const char* surface;
    std::size_t within;  // rows
  };
  const Case cases[] = {
      {{"電車"}, "電話", 10},
      {{"電車"}, "感謝", 10},  // the last mora whole: シャ
      {{"電車"}, "喧嘩", 30},  // カ is no シャ: 戦車, 転写, 感謝, 本社 come first
      {{"未来"}, "期待", 25},  // タ is no ラ: 時代, 嫌い, 依頼 agree more
      {{"未来"}, "痛い", 20},
      {{"ケーキ"}, "景気", 20},
      {{"一瞬"}, "自分", 30},  // ブン against シュン: ッ against ジ ends the agreement
      {{"--exact", "ioo"}, "記号", 100},
      {{"--exact", "ouueei"}, "固有名詞", 100},
      {{"--like", "ソーメン"}, "少年", 10},  // the whole sound: s–sh, m–n
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"rhyme", "--format", "tsv", "--limit",
                                     std::to_string(c.within)};
    args.insert(args.end(), c.query.begin(), c.query.end());
    const Outcome outcome = Run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream rows(outcome.out);
    std::size_t at = 0;
    std::size_t found = 0;
    for (std::string row; std::getline(rows, row) && at < c.within;) {
      ++at;
      // Column 5: the surfaces, joined by 、.
      std::istringstream columns(row);
      std::string column;
      for (int n = 0; n < 5; ++n) std::getline(columns, column, '\t');
      if (("、" + column + "、").find(std::string("、") + c.surface + "、") != std::string::npos) {
        found = at;
        break;
      }
    }
    EXPECT_NE(found, 0u) << c.surface << " not in the first " << c.within << " for "
                         << c.query.back();
  }
}

// Several first runs at once each write a whole image and rename it into place: every run
// prints the right lines, the image left is valid, and no temporary file stays behind.
TEST_F(Cli, ConcurrentFirstRunsLeaveOneWholeImage) {
  const ImagesOn images(m_folder);
  fs::copy_file(kRhymes, m_folder / "rhymes.csv");
  const std::vector<std::string> args = {"search", "--dictionary", "rhymes.csv", "OUEん"};
  const std::string expected = kOuten + kKouen + kSoumenKana + kSoumenKanji;
  for (int round = 0; round < 5; ++round) {
    fs::remove(m_folder / "rhymes.csv.img");
    struct Running {
      pid_t pid;
      int out_fd, err_fd;
    };
    std::vector<Running> runs;
    for (int i = 0; i < 4; ++i) {
      Running run{};
      run.pid = Spawn(kCli, args, m_folder, run.out_fd, run.err_fd);
      ASSERT_GT(run.pid, 0);
      runs.push_back(run);
    }
    // Output and caption are far smaller than a pipe's buffer: read one after the other.
    const auto drain = [](int fd) {
      std::string bytes;
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      }
      close(fd);
      return bytes;
    };
    for (const Running& run : runs) {
      EXPECT_EQ(drain(run.out_fd), expected);
      EXPECT_EQ(drain(run.err_fd), "Tovanel 4 items found.\n");
      EXPECT_EQ(Wait(run.pid), 0);
    }
    ASSERT_TRUE(ImageWritten(m_folder / "rhymes.csv.img"));
    const Outcome mapped = Run(args);
    EXPECT_EQ(mapped.out, expected);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
      // The cache folder holds at most the record of the dictionary's identity.
      if (entry.path().filename() == "cache") continue;
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rhymes.csv", "rhymes.csv.img"}));
    if (fs::exists(m_folder / "cache")) {
      for (const auto& entry : fs::recursive_directory_iterator(m_folder / "cache")) {
        if (entry.is_regular_file()) {
          EXPECT_EQ(entry.path().extension(), ".rec") << entry.path();
        }
      }
    }
  }
}

// --no-image (and $TOVANEL_NO_IMAGE) leave the images alone; a missing dictionary gives the
// same message either way.
TEST_F(Cli, NoImageReadsTheFileAndWritesNothing) {
  const ImagesOn images(m_folder);
  fs::copy_file(kRhymes, m_folder / "rhymes.csv");
  const Outcome plain = Run({"search", "--no-image", "--dictionary", "rhymes.csv", "OUEん"});
  EXPECT_EQ(plain.out, kOuten + kKouen + kSoumenKana + kSoumenKanji);
  EXPECT_FALSE(fs::exists(m_folder / "rhymes.csv.img"));
  ::setenv("TOVANEL_NO_IMAGE", "1", 1);
  EXPECT_EQ(Run({"search", "--dictionary", "rhymes.csv", "OUEん"}).out, plain.out);
  EXPECT_FALSE(fs::exists(m_folder / "rhymes.csv.img"));
  ::unsetenv("TOVANEL_NO_IMAGE");
  EXPECT_EQ(Run({"rhyme", "--no-image", "--dictionary", "rhymes.csv", "OUEN"}).status, 0);
  for (const bool no_image : {true, false}) {
    std::vector<std::string> args = {"search", "--dictionary", "none.csv", "x"};
    if (no_image) args.insert(args.begin() + 1, "--no-image");
    const Outcome missing = Run(args);
    EXPECT_EQ(missing.err, "ファイル none.csv は開けません.\n");
    EXPECT_EQ(missing.status, 1);
  }
  EXPECT_EQ(Run({"pattern", "--no-image", "x"}).status, 2);
}

// The rhyme index kept in the image answers as the file: after a first run, which leaves the
// image to a child of its own; after a search's image, which has no index and gets one; and
// after a change of one byte of the commonness file, which the kept index was not made with.
TEST_F(Cli, RhymesFromTheImageAreThoseOfTheFile) {
  const ImagesOn images(m_folder);
  fs::copy_file(kRhymeIndex, m_folder / "words.csv");
  const fs::path costs = m_folder / "words.cost";
  fs::copy_file(fs::path(kRhymeIndex).replace_extension(".cost"), costs);
  const fs::path image = m_folder / "words.csv.img";
  const auto has_index = [&] {
    return fs::exists(image) && ReadBytes(image).find("rhLINES") != std::string::npos;
  };
  const std::vector<std::vector<std::string>> queries = {{"ooeN"},
                                                         {"--tail", "2", "--strict", "ooeN"},
                                                         {"--exact", "--proper", "oooo"},
                                                         {"--pairs", "ooeNoo"},
                                                         {"--head", "2", "--ignore-nq", "aaeN"}};
  const auto expect_as_file = [&] {
    for (const std::vector<std::string>& query : queries) {
      std::vector<std::string> args = {"rhyme", "--dictionary", "words.csv", "--format", "tsv"};
      args.insert(args.end(), query.begin(), query.end());
      std::vector<std::string> plain_args = args;
      plain_args.insert(plain_args.begin() + 1, "--no-image");
      const Outcome plain = Run(plain_args);
      const Outcome from_image = Run(args);
      SCOPED_TRACE(query.back());
      ASSERT_EQ(plain.status, 0) << plain.err;
      // Pairs come only from the phrases the data folder's list holds, which may be none.
      if (query.front() != "--pairs") {
        EXPECT_NE(plain.out, "");
      }
      EXPECT_EQ(from_image.out, plain.out);
      EXPECT_EQ(from_image.err, plain.err);
    }
  };
  const auto wait_for_index = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_index() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return has_index();
  };

  // The first run answers from the file and leaves the image to its child, which renames the
  // whole image into place as its last step.
  const Outcome first = Run({"rhyme", "--dictionary", "words.csv", "ooeN"});
  EXPECT_EQ(first.out, Run({"rhyme", "--no-image", "--dictionary", "words.csv", "ooeN"}).out);
  ASSERT_TRUE(wait_for_index());
  expect_as_file();

  fs::remove(image);
  EXPECT_EQ(Run({"search", "--dictionary", "words.csv", "OUEん"}).status, 0);
  ASSERT_TRUE(ImageWritten(image));
  EXPECT_FALSE(has_index());
  expect_as_file();
  EXPECT_TRUE(has_index());

  std::string changed = ReadBytes(costs);
  changed[changed.size() - 5] ^= 1;
  std::ofstream(costs, std::ios::binary | std::ios::trunc) << changed;
  expect_as_file();
}

// An image of the dictionary damaged in every way a disk or another program can: each run
// answers as without an image (stdout and status), and the image is written anew, whole.
TEST_F(Cli, DamagedImagesAnswerAsTheFileAndAreWrittenAnew) {
  const ImagesOn images(m_folder);
  fs::copy_file(kRhymeIndex, m_folder / "words.csv");
  fs::copy_file(fs::path(kRhymeIndex).replace_extension(".cost"), m_folder / "words.cost");
  const fs::path image = m_folder / "words.csv.img";
  const std::vector<std::vector<std::string>> runs = {
      {"search", "--dictionary", "words.csv", "OUEん"},
      {"search", "--dictionary", "words.csv", "[^,]*?"},
      {"rhyme", "--dictionary", "words.csv", "ラーメン"}};
  std::vector<std::string> plain;
  for (std::vector<std::string> args : runs) {
    args.insert(args.begin() + 1, "--no-image");
    const Outcome outcome = Run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    plain.push_back(outcome.out);
  }
  ASSERT_NE(plain[1], "");
  ASSERT_NE(plain[2], "");
  // A whole image, as a first rhyme query leaves it: text, line starts, ranks, rhyme index.
  const auto run_all = [&] {
    for (const std::vector<std::string>& args : runs) Run(args);
    return ImageWritten(image);
  };
  Run(runs[2]);
  ASSERT_TRUE(ImageWritten(image));
  ASSERT_TRUE(run_all());
  const std::string whole = ReadBytes(image);
  ASSERT_NE(whole.find("RANKS"), std::string::npos);
  ASSERT_NE(whole.find("rhLINES"), std::string::npos);

  // The header (96 bytes: the section count at 24, the table's hash at 32), then a table entry
  // of 40 bytes per section: tag, element size, offset (16), size (24), checksum.
  struct Entry {
    std::string tag;
    std::size_t at;  // of the entry
    std::uint64_t offset;
    std::uint64_t size;
  };
  const auto number = [](const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  };
  std::vector<Entry> entries;
  const std::uint64_t count = number(whole, 24) & 0xFFFFFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 96 + 40 * i;
    entries.push_back({std::string(whole.data() + at, ::strnlen(whole.data() + at, 8)), at,
                       number(whole, at + 16), number(whole, at + 24)});
  }
  ASSERT_GT(entries.size(), 10u);
  const auto entry_of = [&](std::string_view tag) {
    for (const Entry& entry : entries)
      if (entry.tag == tag) return entry;
    ADD_FAILURE() << "no section " << tag;
    return entries.front();
  };
  const auto set = [&](std::string& bytes, std::size_t at, std::uint64_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  };
  // A change under a table hash made to fit: only the sections' own checks can tell.
  const auto refit = [&](std::string bytes) {
    std::string header_and_table = bytes.substr(0, 96 + 40 * count);
    set(header_and_table, 32, 0);
    set(bytes, 32, tovanel::dictionary::HashBytes(header_and_table));
    return bytes;
  };

  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const Entry& entry : entries) {
    if (entry.size == 0) continue;
    std::string bytes = whole;
    bytes[entry.offset + entry.size / 2] ^= 0x10;
    cases.push_back({"one byte of " + entry.tag + " changed", bytes});
  }
  for (const int quarter : {1, 2, 3})
    cases.push_back(
        {"cut at " + std::to_string(quarter) + "/4", whole.substr(0, whole.size() * quarter / 4)});
  cases.push_back({"empty", ""});
  {
    std::string bytes = whole;
    set(bytes, entry_of("TEXT").at + 24, 0);
    cases.push_back({"an empty text, the table refitted", refit(bytes)});
    bytes = whole;
    set(bytes, entry_of("LINES").at + 16, entry_of("RANKS").offset);
    cases.push_back({"the line starts where the ranks are, refitted", refit(bytes)});
    bytes = whole;
    set(bytes, entry_of("rhLINES").at + 16, entry_of("rhLINES").offset + 8);
    cases.push_back({"a section off its alignment, refitted", refit(bytes)});
    bytes = whole;
    set(bytes, entry_of("rhFme").at + 24, whole.size() - entry_of("rhFme").offset + 4);
    cases.push_back({"a section past the image's end, refitted", refit(bytes)});
  }
  {
    fs::copy_file(kRhymes, m_folder / "other.csv");
    Run({"search", "--dictionary", "other.csv", "[^,]*?"});
    ASSERT_TRUE(ImageWritten(m_folder / "other.csv.img"));
    cases.push_back({"another dictionary's image", ReadBytes(m_folder / "other.csv.img")});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(image, c.bytes);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Outcome outcome = Run(runs[i]);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_TRUE(outcome.out == plain[i]) << runs[i].back();
    }
    // The next runs find a sound image again, and answer from it as from the file.
    ASSERT_TRUE(ImageWritten(image));
    const std::string rewritten = ReadBytes(image);
    EXPECT_NE(rewritten, c.bytes);
    const auto found = tovanel::dictionary::DictionaryImage::Open(
        image.string(), *tovanel::dictionary::IdentifyFile((m_folder / "words.csv").string()));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->CheckSearchSections());
    std::size_t sections = 0;
    found->ForEachSection([&](std::string_view tag, std::string_view, std::uint32_t size) {
      EXPECT_TRUE(found->Section(tag, size).has_value()) << tag;
      ++sections;
    });
    EXPECT_FALSE(found->Damaged());
    EXPECT_GE(sections, 3u);
  }
}

// The searches of the speed goals on the full dictionary, from the file and from its image.
TEST_F(Cli, FullDictionaryImageGivesTheSameOutput) {
  const fs::path dictionary = fs::path(kCli).parent_path() / "dic" / "naist-jdic_sjis.csv";
  if (!fs::exists(dictionary)) GTEST_SKIP() << "no " << dictionary << " (scripts/build-dictionary)";
  const ImagesOn images(m_folder);
  for (const char* body : {"OUEん", "[^,]*?ン", "ソウ[^,]*?", "[^,]*?カ[^,]*?", "....ン"}) {
    SCOPED_TRACE(body);
    const Outcome plain = Run({"search", "--no-image", "--no-sort", body});
    const Outcome first = Run({"search", "--no-sort", body});
    const Outcome mapped = Run({"search", "--no-sort", body});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_GT(plain.out.size(), 0u);
    EXPECT_TRUE(first.out == plain.out && mapped.out == plain.out);
    EXPECT_EQ(first.err, plain.err);
    EXPECT_EQ(mapped.err, plain.err);
  }
  const Outcome plain = Run({"search", "--no-image", "[^,]*?"});
  const Outcome mapped = Run({"search", "[^,]*?"});
  EXPECT_TRUE(mapped.out == plain.out);
  EXPECT_EQ(mapped.err, plain.err);
}

}  // namespace

// The lyric sheet's analysis: lines with their letters, a line without sound, the groups.
TEST_F(Cli, VersePrintsLettersSoundsAndGroupsInEachFormat) {
  if (!fs::exists("/var/lib/mecab/dic/naist-jdic/sys.dic")) GTEST_SKIP() << "no mecab-naist-jdic";
  WriteBytes(m_folder / "verse.txt",
             "\xEF\xBB\xBF夜中に食べたラーメン\r\n朝日が透けるカーテン\r\n\r\n！？\r\n");
  const Outcome tsv = Run({"verse", "--format", "tsv", "verse.txt"});
  EXPECT_EQ(tsv.out,
            "line\t1\tA\t夜中に食べたラーメン\tヤチューニタベタラーメン\tauuiaeaaaeN\t11\t1\t\n"
            "line\t2\tA\t朝日が透けるカーテン\tアサヒガスケルカーテン\taaiaueuaaeN\t11\t1\t\n"
            "line\t3\t\t\t\t\t0\t\t\n"
            "line\t4\t\t！？\t\t\t0\t\t\n"
            "group\t1\tend\taaeN\t1:7-11:ラーメン,2:7-11:カーテン\n");
  EXPECT_EQ(tsv.err, "");
  EXPECT_EQ(tsv.status, 0);
  const Outcome text = Run({"verse", "verse.txt"});
  EXPECT_NE(text.out.find(" 1 A  夜中に食べたラーメン  ヤチューニタベタラーメン  "
                          "a u u i a e a a a e N  11拍\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\nend A  a a e N  4拍  1:ラーメン 2:カーテン\n"), std::string::npos)
      << text.out;
  const Outcome json = Run({"verse", "--format=json", "verse.txt"});
  EXPECT_NE(json.out.find("{\"number\":1,\"kind\":\"end\",\"key\":\"aaeN\",\"places\":[{\"line\":1,"
                          "\"first\":7,\"end\":11,\"text\":\"ラーメン\"}"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.status, 0);

  // A tab, a repeat and a word without a reading keep every row's columns.
  WriteBytes(m_folder / "tabs.txt", "ラーメン\tYeah\nカーテン\nラーメン\tYeah\n");
  const Outcome tabs = Run({"verse", "--format", "tsv", "tabs.txt"});
  EXPECT_EQ(tabs.out.substr(0, tabs.out.find("group")),
            "line\t1\tA\tラーメン\\tYeah\tラーメン\taaeN\t4\t1\t\n"
            "line\t2\tA\tカーテン\tカーテン\taaeN\t4\t1\t\n"
            "line\t3\tA\tラーメン\\tYeah\tラーメン\taaeN\t4\t\t1\n");
  const Outcome tabs_json = Run({"verse", "--format", "json", "tabs.txt"});
  EXPECT_NE(tabs_json.out.find("\"text\":\"ラーメン\\tYeah\""), std::string::npos) << tabs_json.out;
  EXPECT_NE(tabs_json.out.find("\"repeat_of\":1,\"unread\":[\"Yeah\"]"), std::string::npos)
      << tabs_json.out;

  const Outcome bad_format = Run({"verse", "--format", "xml", "verse.txt"});
  EXPECT_EQ(bad_format.status, 2);
  EXPECT_NE(bad_format.err.find("--format takes text, tsv, json or html"), std::string::npos);
  // The page shows the letters and the end rhyme in its colour.
  const Outcome html = Run({"verse", "--format", "html", "verse.txt"});
  EXPECT_EQ(html.status, 0);
  EXPECT_EQ(html.out.rfind("<!DOCTYPE html>", 0), 0u) << html.out;
  EXPECT_NE(
      html.out.find("<span style=\"background-color:#acd3fa;font-weight:bold;\">ラーメン</span>"),
      std::string::npos)
      << html.out;
  EXPECT_NE(html.out.find("<td class=\"letter\" style=\"background-color:#acd3fa\">A</td><td "
                          "class=\"morae\">11拍</td>"),
            std::string::npos)
      << html.out;
  const Outcome missing = Run({"verse", "missing.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
}

TEST_F(Cli, RhymeLikeRanksAWordListByWholeSound) {
  const std::string words = (kData / "soundslike_words.txt").string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      // 60 (two bare vowels against a consonant), then 130 each (a vowel and a consonant),
      // tied: the list's order.
      {{"--limit", "3", "アウマル"},
       "たくまる  タクマル  (auau, 4 morae, 4 matching, score 85)\n"
       "あきまる  アキマル  (aiau, 4 morae, 3 matching, score 67)\n"
       "あにまる  アニマル  (aiau, 4 morae, 3 matching, score 67)\n"},
      {{"--format", "tsv", "--mora", "4", "そうめん"},
       "しょーねん\tooeN\t4\t4\t少年\t\t90\n"    // as MeCab says it
       "こうえん\toueN\t4\t4\tこうえん\t\t82\n"  // as written; said as a long o
       "たくまる\tauau\t4\t0\tタクマル\t\t-4\n"
       "あきまる\taiau\t4\t0\tアキマル\t\t-8\n"
       "あにまる\taiau\t4\t0\tアニマル\t\t-8\n"},
      {{"--format", "json", "--limit", "1", "ソーマ"},
       "{\"reading\":\"そーま\",\"key\":\"ooa\",\"morae\":3,\"matching\":3,\"surfaces\":["
       "\"ソーマ\"],\"cost\":null,\"score\":100}\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"rhyme", "--like", "--words", words};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Run(args);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.status, 0);
  }
  // --words alone means --like; the dictionary is not read.
  const Outcome alone = Run({"rhyme", "--dictionary", "missing.csv", "--words", words, "ソーマ"});
  EXPECT_EQ(alone.err, "Tovanel 6 items found.\n");
  EXPECT_EQ(alone.status, 0);
}

TEST_F(Cli, RhymeLikeOverTheDictionaryLeavesTheQueryOut) {
  const Outcome outcome =
      Run({"rhyme", "--dictionary", kRhymeIndex, "--like", "--limit", "2", "そうめん"});
  EXPECT_EQ(outcome.out,
            "しょうねん  少年  (ooeN, 4 morae, 4 matching, cost 2000, score 90)\n"
            "こうえん  公園  (ooeN, 4 morae, 4 matching, cost 2500, score 82)\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Cli, RhymeLikeWordListErrorsNameTheFileAndLine) {
  WriteBytes(m_folder / "bad.txt", "タクマル\n# fine\n\xff\n");
  WriteBytes(m_folder / "nosound.txt", "タクマル\n\n！？\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"rhyme", "--words", "missing.txt", "ソーマ"},
       1,
       "the word list cannot be read: ファイル missing.txt は開けません."},
      {{"rhyme", "--words", "bad.txt", "ソーマ"}, 1, "bad.txt:3: the line is not UTF-8 text."},
      {{"rhyme", "--words", "nosound.txt", "ソーマ"}, 1, "nosound.txt:3: \"！？\" has no sound."},
      // The query's errors come first.
      {{"rhyme", "--words", "missing.txt", "ーa"}, 1, "begins with ー"},
      {{"rhyme", "--like", "--tail", "2", "ソーマ"},
       2,
       "--like compares whole sounds and takes no --tail"},
      {{"rhyme", "--words", "bad.txt", "--pairs", "ソーマ"},
       2,
       "--like compares whole sounds and takes no --pairs"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    SCOPED_TRACE(c.args[2]);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}
