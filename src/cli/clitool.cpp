#include "cli/clitool.h"

#include "rhyme/query.h"
#include "rhyme/rhymeerror.h"
#include "rhyme/rhymeindex.h"
#include "rhyme/soundslike.h"

#include "cli/commandline.h"
#include "cli/consoleoutput.h"
#include "cli/consolesearchview.h"
#include "cli/versecommand.h"
#include "dictionary/bigbuffer.h"
#include "dictionary/commonness.h"
#include "dictionary/datafolder.h"
#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"
#include "dictionary/mecabimporter.h"
#include "dictionary/stringlist.h"
#include "dictionary/worker.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"
#include "search/sortranks.h"
#include "search/stopwatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

namespace tovanel::cli {

namespace {

using dictionary::Utf16ToUtf8;

// Results go out in pieces of this size, so a huge result needs no second full copy.
constexpr std::size_t kChunkSize = 1 << 16;

// Room for a block of encoded lines, kept from block to block: fresh memory for each would
// cost its page faults every time.
class EncodingRoom {
 public:
  EncodingRoom() = default;
  EncodingRoom(const EncodingRoom&) = delete;
  EncodingRoom& operator=(const EncodingRoom&) = delete;
  ~EncodingRoom() { Release(); }

  char* Get(std::size_t bytes) {
    if (bytes > m_size) {
      Release();
      const std::size_t size = std::max(bytes, std::size_t{4} << 20);
      m_data = static_cast<char*>(dictionary::MapLarge(size));
      m_size = size;
    }
    return m_data;
  }

 private:
  void Release() noexcept {
    if (m_data != nullptr) dictionary::UnmapLarge(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
  }
  char* m_data = nullptr;
  std::size_t m_size = 0;
};

// `count` UTF-8 lines in blocks: a second thread encodes every other block while this one
// encodes the rest and writes them all in order, since for a long result the encoding costs
// about as much as the search. The second thread works at most two blocks ahead.
// `most_bytes(i)`: room enough for line i; `write_line(i, p)` writes it at p, returns its end.
template <typename MostBytes, typename WriteLine>
void WriteUtf8Blocks(int fd, std::size_t count, const MostBytes& most_bytes,
                     const WriteLine& write_line) {
  constexpr std::size_t kBlockLines = 16384;
  const std::size_t blocks = (count + kBlockLines - 1) / kBlockLines;
  const auto encode = [&](std::size_t b, EncodingRoom& room) {
    const std::size_t from = b * kBlockLines;
    const std::size_t to = std::min(count, from + kBlockLines);
    std::size_t most = 0;
    for (std::size_t i = from; i < to; ++i) most += most_bytes(i) + 1;
    char* const start = room.Get(most);
    char* p = start;
    for (std::size_t i = from; i < to; ++i) {
      p = write_line(i, p);
      *p++ = '\n';
    }
    return std::string_view(start, static_cast<std::size_t>(p - start));
  };
  EncodingRoom own;
  if (blocks < 4) {
    for (std::size_t b = 0; b < blocks; ++b) WriteOut(fd, encode(b, own));
    return;
  }
  const std::size_t odd = blocks / 2;  // blocks 1, 3, 5, ...: the second thread's
  EncodingRoom rooms[2];
  std::string_view done[2];
  // Odd blocks encoded (with kFailed once the second thread gave up: this one then encodes
  // the rest), and odd blocks written, which frees their room.
  constexpr std::size_t kFailed = std::size_t{1} << 63;
  std::atomic<std::size_t> encoded{0};
  std::atomic<std::size_t> written{0};
  dictionary::Worker helper([&] {
    try {
      for (std::size_t k = 0; k < odd; ++k) {
        // Room k % 2 is free once odd block k - 2 is written.
        for (std::size_t w = written.load(std::memory_order_acquire); w + 1 < k;
             w = written.load(std::memory_order_acquire)) {
          written.wait(w, std::memory_order_acquire);
        }
        if (written.load(std::memory_order_acquire) == kFailed) return;
        done[k % 2] = encode(2 * k + 1, rooms[k % 2]);
        encoded.store(k + 1, std::memory_order_release);
        encoded.notify_one();
      }
    } catch (...) {
      encoded.fetch_or(kFailed, std::memory_order_acq_rel);
      encoded.notify_one();
    }
  });
  // Whatever ends the writing, the second thread stops waiting for it.
  struct Release {
    std::atomic<std::size_t>& written;
    ~Release() {
      written.store(kFailed, std::memory_order_release);
      written.notify_one();
    }
  } release{written};
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b % 2 == 0) {
      WriteOut(fd, encode(b, own));
      continue;
    }
    const std::size_t k = b / 2;
    std::size_t e = encoded.load(std::memory_order_acquire);
    while ((e & ~kFailed) <= k && (e & kFailed) == 0) {
      encoded.wait(e, std::memory_order_acquire);
      e = encoded.load(std::memory_order_acquire);
    }
    WriteOut(fd, (e & ~kFailed) > k ? done[k % 2] : encode(b, own));
    written.store(k + 1, std::memory_order_release);
    written.notify_one();
  }
}

void WriteUtf8Lines(int fd, const search::ResultLines& lines) {
  WriteUtf8Blocks(
      fd, lines.Count(), [&](std::size_t i) { return 3 * lines.Line(i).size(); },
      [&](std::size_t i, char* p) { return dictionary::EncodeUtf8(lines.Line(i), p); });
}

// The lines of the matches a search handed over, each made as it is encoded.
void WriteUtf8Matches(int fd, const search::MatchCollection& matches,
                      const std::optional<dictionary::LargeVector<std::size_t>>& kept) {
  const auto match = [&](std::size_t i) { return matches.Item(kept ? (*kept)[i] : i); };
  WriteUtf8Blocks(
      fd, kept ? kept->size() : matches.Count(),
      [&](std::size_t i) { return search::MostResultLineBytes(match(i)); },
      [&](std::size_t i, char* p) { return search::WriteResultLineUtf8(match(i), p); });
}

void WriteResultLines(int fd, const search::ResultLines& lines, OutputEncoding encoding) {
  if (encoding == OutputEncoding::kUtf8) {
    WriteUtf8Lines(fd, lines);
    return;
  }
  std::string chunk;
  chunk.reserve(kChunkSize + 1024);
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    chunk += dictionary::EncodeShiftJis(lines.Line(i));
    chunk += "\r\n";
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

std::string DictionaryPath(const CommandLine& options) {
  return options.dictionary_path.empty() ? dictionary::DefaultDictionaryPath()
                                         : options.dictionary_path;
}

// Runs `job` in a child process once this run's results are out, so that the run ends as
// soon as its output does: the child holds none of the output open, so whoever reads it sees
// its end at once, and sits in a session of its own at a lower priority, behind whatever the
// user runs next (a terminal's hang-up or Ctrl+C leaves it alone). The tool runs no other
// thread by now, so the child may do what the parent could. False when no child could start.
bool RunBehind(const std::function<void()>& job) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child > 0;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (null >= 0) {
      ::dup2(null, fd);
    } else {
      ::close(fd);
    }
  }
  ::setsid();
  ::setpriority(PRIO_PROCESS, 0, 10);
  try {
    job();
  } catch (...) {
    // No image then: the next run tries again.
  }
  ::_exit(0);
}

// A search's first image, written behind the run; without a child, here and now.
void WriteImageBehind(const dictionary::PendingImage& pending,
                      std::span<const std::uint32_t> ranks) {
  if (pending.Empty()) return;
  if (!RunBehind([&] { pending.Write(ranks); })) pending.Write(ranks);
}

int Search(const CommandLine& options, std::u16string body, int out_fd, int err_fd) {
  const std::string path = DictionaryPath(options);
  // Only the searched text is needed here, not the lines the window keeps.
  dictionary::SharedText text;
  dictionary::LoadTimings load_timings;
  dictionary::PendingImage pending_image;
  std::optional<dictionary::DictionaryImage> image;
  try {
    const std::optional<dictionary::ImageCache> images =
        options.use_image ? dictionary::ImageCache::ForProcess() : std::nullopt;
    text = images ? dictionary::LoadSearchText(path, *images, pending_image, &load_timings, &image)
                  : dictionary::LoadSearchText(path, &load_timings);
    // A sorted search then orders its lines by the image's ranks.
    if (image) search::KeepImageRanks(text, *image);
  } catch (const std::exception& error) {
    WriteMessage(err_fd, error.what());
    return kExitError;
  }

  ConsoleSearchView view(options, std::move(body));
  search::SearchTimings search_timings;
  std::optional<std::string> failure;
  try {
    search::RunSearch(view, text, &search_timings);
  } catch (const search::SearchCancelled& error) {
    // The run hands over no lines then: nothing shortened reaches stdout.
    failure = view.TimedOut() ? view.TimeoutMessage() : error.what();
  } catch (const std::exception& error) {
    // The run has already handed over the lines gathered before the error.
    failure = error.what();
  }
  search::Stopwatch printing;
  if (view.Matches()) {
    WriteUtf8Matches(out_fd, *view.Matches(), view.KeptMatches());
  } else {
    WriteResultLines(out_fd, view.ResultLines(), options.encoding);
  }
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
  // The first run with this dictionary leaves its image for the next ones, once the
  // results are out; with the sort ranks when this search made them.
  const std::shared_ptr<const search::SortRanks> ranks = search::KeptRanks(text);
  WriteImageBehind(pending_image, ranks != nullptr ? std::span<const std::uint32_t>(ranks->Values())
                                                   : std::span<const std::uint32_t>());
  // An image not yet found sound whole is checked whole once, here, so that later runs need
  // not hash what they use.
  if (image) image->Vouch();
  if (failure) {
    WriteMessage(err_fd, *failure);
    return kExitError;
  }
  return kExitOk;
}

int Import(const CommandLine& options, int out_fd, int err_fd) {
  dictionary::MecabImporter importer(options.from);
  for (const std::string& input : options.inputs) {
    importer.AddFile(dictionary::ReadFileBytes(input));
  }
  const std::string text = dictionary::JoinLines(importer.Lines());
  if (options.output_path.empty()) {
    WriteOut(out_fd, text);
  } else {
    dictionary::ReplaceFile(options.output_path, text, dictionary::Wording::kWithReason);
    std::optional<dictionary::WeightList> weights;
    if (!options.commonness_path.empty()) {
      weights =
          dictionary::WeightList::FromText(dictionary::ReadFileBytes(options.commonness_path));
    }
    dictionary::ReplaceFile(dictionary::CommonnessFilePath(options.output_path),
                            importer.CommonnessBytes(weights ? &*weights : nullptr),
                            dictionary::Wording::kWithReason);
    // And its image, so that the first search starts as fast as every later one, and the
    // first sorted one too.
    if (const auto images = dictionary::ImageCache::ForProcess()) {
      const dictionary::SharedText search_text = dictionary::SearchTextOf(text);
      const search::SortRanks ranks = search::SortRanks::Compute(*search_text);
      // With the rhyme index, so that the first rhyme query starts at once too.
      const std::shared_ptr<const rhyme::RhymeIndex> index = rhyme::RhymeIndex::Build(
          search_text, dictionary::CommonnessFilePath(options.output_path));
      dictionary::WriteImageOf(
          *images, options.output_path, text, search_text, ranks.Values(),
          [&](dictionary::ImageContents& contents) { index->AddToImage(contents); });
    }
  }
  const dictionary::ImportCounts& c = importer.Counts();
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

// A TSV field: a backslash, a tab, a line break or the field's own `separator` inside it
// is written with a backslash, so every row keeps its columns and a surface holding 、
// stays one surface.   a<TAB>b ⇒ a\tb   あ、い (separator 、) ⇒ あ\、い   a\b ⇒ a\\b
void AppendTsvField(std::string& out, std::u16string_view text, char16_t separator = 0) {
  std::size_t plain = 0;  // where the run of characters written as they are begins
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char* escape = c == u'\\'   ? "\\\\"
                         : c == u'\t' ? "\\t"
                         : c == u'\n' ? "\\n"
                         : c == u'\r' ? "\\r"
                                      : nullptr;
    if (escape == nullptr && c != separator) continue;
    // Whole runs, so that a surrogate pair is never cut in two.
    dictionary::AppendUtf8(out, text.substr(plain, i - plain));
    if (escape != nullptr) {
      out += escape;
      plain = i + 1;
    } else {
      out += '\\';
      plain = i;
    }
  }
  dictionary::AppendUtf8(out, text.substr(plain));
}

std::string Joined(const std::vector<std::u16string>& parts, std::u16string_view separator) {
  std::u16string joined;
  for (const std::u16string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return Utf16ToUtf8(joined);
}

}  // namespace

std::string FormatRhymes(const rhyme::RhymeAnswer& answer, RhymeFormat format, bool pairs) {
  std::string out;
  for (const rhyme::RhymeResult& result : answer.results) {
    const std::string cost = result.cost ? std::to_string(*result.cost) : "";
    switch (format) {
      case RhymeFormat::kTsv: {
        const char16_t separator = pairs ? u' ' : u'、';
        AppendTsvField(out, result.reading);
        out += '\t' + result.key + '\t' + std::to_string(result.mora_count) + '\t' +
               std::to_string(result.matching) + '\t';
        for (std::size_t i = 0; i < result.surfaces.size(); ++i) {
          if (i > 0) dictionary::AppendUtf8(out, std::u16string_view(&separator, 1));
          AppendTsvField(out, result.surfaces[i], separator);
        }
        out += '\t' + cost + '\t' + std::to_string(result.score) + '\n';
        break;
      }
      case RhymeFormat::kJson: {
        nlohmann::ordered_json object;
        object["reading"] = Utf16ToUtf8(result.reading);
        object["key"] = result.key;
        object["morae"] = result.mora_count;
        object["matching"] = result.matching;
        object["surfaces"] = nlohmann::ordered_json::array();
        for (const std::u16string& surface : result.surfaces) {
          object["surfaces"].push_back(Utf16ToUtf8(surface));
        }
        object["cost"] = result.cost ? nlohmann::ordered_json(*result.cost) : nullptr;
        object["score"] = result.score;
        out += object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        out += '\n';
        break;
      }
      case RhymeFormat::kText:
        out += Utf16ToUtf8(result.reading) + "  " +
               Joined(result.surfaces, pairs ? u" + " : u"、") + "  (" + result.key + ", " +
               std::to_string(result.mora_count) + " morae, " + std::to_string(result.matching) +
               " matching" + (cost.empty() ? "" : ", cost " + cost) + ", score " +
               std::to_string(result.score) + ")\n";
        break;
    }
  }
  return out;
}

namespace {

// A query as typed or pasted: white space around it, line breaks included, is no part of it.
std::u16string_view QueryText(std::u16string_view text) {
  constexpr std::u16string_view kSpace = u" \t\n\r\v\f\u3000";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The first rhyme query over a dictionary answers from its file as before; the image with the
// whole index, which takes longer to make, is made by a child process of its own once the
// results are out, so that this run ends as soon as before. The child holds none of the
// caller's pipes, so nobody waits for it.
void WriteImageInBackground(const dictionary::ImageCache& images, const std::string& path,
                            const std::string& costs_path) {
  RunBehind([&] {
    dictionary::PendingImage pending;
    const dictionary::SharedText text = dictionary::LoadSearchText(path, images, pending);
    if (pending.Empty()) return;
    // Whole, as import -o makes it: with the sort ranks too.
    const std::shared_ptr<const rhyme::RhymeIndex> index =
        rhyme::RhymeIndex::Build(text, costs_path);
    const search::SortRanks ranks = search::SortRanks::Compute(*text);
    pending.Write(ranks.Values(),
                  [&](dictionary::ImageContents& contents) { index->AddToImage(contents); });
  });
}

int Rhyme(const CommandLine& options, int out_fd, int err_fd) {
  const std::string path = DictionaryPath(options);
  // A tsv listing is for other programs: every row but pairs. Every word sounds like the
  // query a little: sounds-like lists keep the default limit in every format.
  const rhyme::RhymeOptions rhyme_options =
      rhyme::ListOptions(options.rhyme, options.format == RhymeFormat::kTsv &&
                                                !options.rhyme.pairs && !options.rhyme.like
                                            ? 0
                                            : rhyme::kListRows);
  const rhyme::SoundModel model =
      options.rhyme.written_ei ? rhyme::SoundModel::kWritten : rhyme::SoundModel::kSpoken;
  if (!options.words_path.empty()) {
    // The query's errors come first, then the list's.
    const rhyme::QueryAnalysis query = rhyme::AnalyseQuery(QueryText(options.text), "", model);
    const rhyme::WordList words = rhyme::WordList::Read(options.words_path, model);
    const rhyme::RhymeAnswer answer = words.Rank(query, rhyme_options);
    WriteOut(out_fd, FormatRhymes(answer, options.format, false));
    WriteErr(err_fd, Utf16ToUtf8(search::FoundCaption(answer.total)) + "\n");
    return kExitOk;
  }
  const std::string costs_path = dictionary::CommonnessFilePath(path);
  // The index kept in the dictionary's image starts at once. Only the spoken model is kept.
  // The image is checked against the dictionary (and the index against the commonness file)
  // on a second thread while MeCab reads the query.
  std::shared_ptr<const rhyme::RhymeIndex> index;
  std::optional<dictionary::ImageCache> images;
  if (options.use_image && !rhyme_options.written_ei) images = dictionary::ImageCache::ForProcess();
  std::optional<dictionary::FileIdentity> source;
  std::optional<dictionary::DictionaryImage> image;
  dictionary::Worker image_reader([&] {
    if (!images) return;
    try {
      // Only what the query reads is filled in at once; else the whole, which the index
      // is built over.
      image = images->FindCurrent(path, source, dictionary::Filling::kAsRead);
      if (!image) return;
      rhyme::RhymeIndex::FillInForQueries(*image);
      index = rhyme::RhymeIndex::FromImage(*image, costs_path);
      if (!index) image->FillIn();
    } catch (...) {
      // No image then: the file itself answers, with its own errors.
      source.reset();
      image.reset();
      index.reset();
    }
  });
  // The query's errors come first: a bad query needs no dictionary.
  const rhyme::QueryAnalysis query = rhyme::AnalyseQuery(
      QueryText(options.text), "",
      options.rhyme.written_ei ? rhyme::SoundModel::kWritten : rhyme::SoundModel::kSpoken);
  image_reader.Join();
  // An image without the index (or of another commonness file): the whole index over its
  // mapped text, which the image then keeps.
  const bool keep_in_image = image && !index;
  if (keep_in_image) index = rhyme::RhymeIndex::Build(image->Text(), costs_path);
  // A sounds-like query may find any line: the whole index over the file.
  if (!index && rhyme_options.like) {
    dictionary::WithinMemory(dictionary::OutOfMemoryError::File(path), [&] {
      index = rhyme::RhymeIndex::Build(dictionary::LoadSearchText(path), costs_path, model);
    });
  }
  // Else one query: an index of only the lines that can answer it, read from the file's bytes
  // without decoding the rest. A file too large for memory is named as search names it.
  if (!index) {
    dictionary::WithinMemory(dictionary::OutOfMemoryError::File(path), [&] {
      index = rhyme::RhymeIndex::BuildForShiftJis(dictionary::ReadFileBytes(path), costs_path,
                                                  query, rhyme_options);
    });
  }
  if (!index->CommonnessWarning().empty()) WriteMessage(err_fd, index->CommonnessWarning());
  const rhyme::RhymeAnswer answer = index->Search(query, rhyme_options);
  WriteOut(out_fd, FormatRhymes(answer, options.format, rhyme_options.pairs));
  WriteErr(err_fd, Utf16ToUtf8(search::FoundCaption(answer.total)) + "\n");
  if (keep_in_image) {
    index->KeepInImage(*images, path, *source, &*image);
  } else if (images && !image) {
    WriteImageInBackground(*images, path, costs_path);
  } else if (image) {
    image->Vouch();
  }
  return kExitOk;
}

int Sound(const CommandLine& options, int out_fd) {
  const rhyme::QueryAnalysis analysis = rhyme::AnalyseQuery(QueryText(options.text));
  std::string out;
  for (const rhyme::Token& token : analysis.tokens) {
    out += "token\t" + Utf16ToUtf8(token.surface) + '\t' + Utf16ToUtf8(token.pronunciation) + '\n';
  }
  out += "morae\t";
  if (analysis.morae.empty()) {
    // A key typed as letters: its letters are its morae.
    for (std::size_t i = 0; i < analysis.key.size(); ++i) {
      if (i > 0) out += ' ';
      out += analysis.key[i];
    }
  } else {
    for (std::size_t i = 0; i < analysis.morae.size(); ++i) {
      if (i > 0) out += ' ';
      out += Utf16ToUtf8(analysis.morae[i].text);
    }
  }
  out += "\nkey\t" + analysis.key + "\ncount\t" + std::to_string(analysis.MoraCount()) + '\n';
  WriteOut(out_fd, out);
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
    case Command::kVerse: {
      VerseOptions verse;
      verse.format = options.format == RhymeFormat::kTsv    ? VerseFormat::kTsv
                     : options.format == RhymeFormat::kJson ? VerseFormat::kJson
                                                            : VerseFormat::kText;
      if (!options.inputs.empty()) verse.input = options.inputs.front();
      return RunVerse(verse, STDIN_FILENO, out_fd);
    }
    case Command::kImport:
      return Import(options, out_fd, err_fd);
    case Command::kRhyme:
      return Rhyme(options, out_fd, err_fd);
    case Command::kSound:
      return Sound(options, out_fd);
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
    // A damaged image is told once, where the run's messages go.
    dictionary::SetImageDamageReport(
        [err_fd](const std::string& message) { WriteMessage(err_fd, message); });
    struct Unset {
      ~Unset() { dictionary::SetImageDamageReport(nullptr); }
    } unset;
    try {
      return Run(options, out_fd, err_fd);
    } catch (const rhyme::RhymeOptionError& error) {
      // An option the query cannot meet (--tail 9 for a query of 4 morae) is the command
      // line's fault, as any usage error.
      WriteErr(err_fd, std::string("tovanel-cli: ") + error.what() + "\n");
      WriteErr(err_fd, ShortUsage());
      return kExitUsage;
    }
  } catch (const BrokenPipe&) {
    return kExitOk;
  } catch (const std::exception& error) {
    WriteMessage(err_fd, error.what());
    return kExitError;
  }
}

}  // namespace tovanel::cli
