#include "cli/clitool.h"

#include "cli/commandline.h"
#include "cli/consoleoutput.h"
#include "cli/consolesearchview.h"
#include "cli/mecabimporter.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/executablefolder.h"
#include "dictionary/stringlist.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/stopwatch.h"

#include <stdio.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace tovanel::cli {

namespace {

using dictionary::Utf16ToUtf8;

// Results go out in pieces of this size, so a huge result needs no second full copy.
constexpr std::size_t kChunkSize = 1 << 16;

void WriteResultLines(int fd, const search::ResultLines& lines, OutputEncoding encoding) {
  std::string chunk;
  chunk.reserve(kChunkSize + 1024);
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::u16string_view line = lines.Line(i);
    if (encoding == OutputEncoding::kUtf8) {
      dictionary::AppendUtf8(chunk, line);
      chunk += '\n';
    } else {
      chunk += dictionary::EncodeShiftJis(line);
      chunk += "\r\n";
    }
    if (chunk.size() >= kChunkSize) {
      WriteOut(fd, chunk);
      chunk.clear();
    }
  }
  WriteOut(fd, chunk);
}

void WriteMessage(int fd, const std::string& message) {
  WriteErr(fd, ErrorBoxText(message) + "\n");
}

int Search(const CommandLine& options, std::u16string body, int out_fd, int err_fd) {
  const std::string path = options.dictionary_path.empty()
                               ? dictionary::DictionaryFilePath(dictionary::ExecutableFolder())
                               : options.dictionary_path;
  // Only the searched text is needed here, not the lines the window keeps.
  std::shared_ptr<const std::u16string> text;
  dictionary::LoadTimings load_timings;
  try {
    text = dictionary::LoadSearchText(path, &load_timings);
  } catch (const std::exception& error) {
    WriteMessage(err_fd, error.what());
    return kExitError;
  }

  ConsoleSearchView view(options, std::move(body));
  search::SearchTimings search_timings;
  std::optional<std::string> failure;
  try {
    search::RunSearch(view, std::move(text), &search_timings);
  } catch (const search::SearchCancelled& error) {
    // The run hands over no lines then: nothing shortened reaches stdout.
    failure = view.TimedOut() ? view.TimeoutMessage() : error.what();
  } catch (const std::exception& error) {
    // The run has already handed over the lines gathered before the error.
    failure = error.what();
  }
  search::Stopwatch printing;
  WriteResultLines(out_fd, view.ResultLines(), options.encoding);
  const double printing_ms = printing.Lap();
  WriteErr(err_fd, Utf16ToUtf8(view.Caption()) + "\n");
  if (options.stats) {
    char stats[512];
    std::snprintf(stats, sizeof stats,
                  "loading %.1f ms\nconverting %.1f ms\nmatching %.1f ms\n"
                  "building lines %.1f ms\nsorting %.1f ms\nprinting %.1f ms\n",
                  load_timings.loading, load_timings.converting, search_timings.matching,
                  search_timings.building, search_timings.sorting, printing_ms);
    WriteErr(err_fd, stats);
  }
  if (failure) {
    WriteMessage(err_fd, *failure);
    return kExitError;
  }
  return kExitOk;
}

int Import(const CommandLine& options, int out_fd, int err_fd) {
  MecabImporter importer(options.from);
  for (const std::string& input : options.inputs) {
    importer.AddFile(dictionary::ReadFileBytes(input));
  }
  const std::string text = dictionary::JoinLines(importer.Lines());
  if (options.output_path.empty()) {
    WriteOut(out_fd, text);
  } else {
    dictionary::ReplaceFile(options.output_path, text);
  }
  const ImportCounts& c = importer.Counts();
  const std::string report =
      "read " + std::to_string(c.entries) + " entries, wrote " + std::to_string(c.written) +
      " lines, dropped " + std::to_string(c.duplicates) + " duplicates\n" + "skipped " +
      std::to_string(c.too_few_columns) + " with too few columns, " + std::to_string(c.no_reading) +
      " without reading, " + std::to_string(c.comma_in_field) + " with a comma in a field, " +
      std::to_string(c.not_shift_jis) + " not in Shift-JIS, " + std::to_string(c.undecodable) +
      " undecodable\n";
  WriteErr(err_fd, report);
  return kExitOk;
}

int Run(const CommandLine& options, int out_fd, int err_fd) {
  switch (options.command) {
    case Command::kHelp:
      WriteOut(out_fd, HelpText());
      return kExitOk;
    case Command::kVersion:
      WriteOut(out_fd, VersionText());
      return kExitOk;
    case Command::kSearch:
      return Search(options, options.text, out_fd, err_fd);
    case Command::kQuick: {
      std::optional<std::u16string> body = search::QuickSearchBody(options.text, options.mode);
      if (!body) return kExitOk;
      return Search(options, *std::move(body), out_fd, err_fd);
    }
    case Command::kBody: {
      const std::optional<std::u16string> body =
          search::QuickSearchBody(options.text, options.mode);
      if (body) WriteOut(out_fd, Utf16ToUtf8(*body) + "\n");
      return kExitOk;
    }
    case Command::kPattern:
      WriteOut(out_fd, Utf16ToUtf8(search::ComposeFinalPattern(options.prefix, options.text,
                                                               options.suffix)) +
                           "\n");
      return kExitOk;
    case Command::kImport:
      return Import(options, out_fd, err_fd);
  }
  return kExitError;
}

}  // namespace

int RunCliTool(const std::vector<std::string>& args, int out_fd, int err_fd) {
  try {
    CommandLine options;
    try {
      options = ParseCommandLine(args);
    } catch (const UsageError& error) {
      WriteErr(err_fd, std::string("tovanel-cli: ") + error.what() + "\n");
      WriteErr(err_fd, ShortUsage());
      return kExitUsage;
    }
    return Run(options, out_fd, err_fd);
  } catch (const BrokenPipe&) {
    return kExitOk;
  } catch (const std::exception& error) {
    WriteMessage(err_fd, error.what());
    return kExitError;
  }
}

}  // namespace tovanel::cli
