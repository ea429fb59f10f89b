/*
 * Turns one lyric into a rhyme report. RunVerse reads the whole input, from the given descriptor
 * or a named path, has it split and analysed, and writes the formatted result with one call.
 * FormatVerse picks the layout; the text, TSV and JSON ones walk the same analysis, lines first
 * and then groups, and share the small helpers above them. Line and group indexes count from 0 in
 * the analysis and from 1 in the output, while printed mora positions keep counting from 0.
 */
#include "cli/versecommand.h"

#include "rhyme/verseview.h"

#include "cli/commandline.h"
#include "cli/consoleoutput.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace tovanel::cli {

namespace {

using dictionary::Utf16ToUtf8;

// A letter of 0 means the line has none. The empty string returned then lets each layout show it
// in its own way: "-" in text, an empty field in TSV, null in JSON.
std::string Letter(const rhyme::LineRhyme& rhyme) {
  return rhyme.letter == 0 ? std::string() : std::string(1, rhyme.letter);
}

// What a place's morae are written with: "ラーメン".
std::string PlaceText(const rhyme::VerseAnalysis& verse, const rhyme::RhymePlace& place) {
  const rhyme::LineSound& line = *verse.lines[place.line];
  // A place counts morae but the text counts UTF-16 units, so the range is first mapped to a span
  // of the text. The span's end is exclusive while substr wants a length: 6 to 10 takes 4 units
  // from 6.
  const rhyme::TextSpan span = rhyme::SpanOfMorae(line, place.first, place.end);
  return Utf16ToUtf8(std::u16string_view(line.text).substr(span.begin, span.end - span.begin));
}

// The letter of an end group: that of its lines.
std::string GroupLetter(const rhyme::VerseAnalysis& verse, const rhyme::RhymeGroup& group) {
  // Groups inside lines carry no letter. An end group takes that of its first place's line, so it
  // must have at least one place.
  if (group.kind != rhyme::RhymeKind::End) return {};
  return Letter(verse.rhymes[group.places.front().line]);
}

std::string_view KindName(rhyme::RhymeKind kind) {
  return kind == rhyme::RhymeKind::End ? "end" : "inside";
}

// The words no sound was read for, joined by `separator`: "Baby, yesterday".
std::string UnreadWords(const rhyme::LineSound& line, std::string_view separator) {
  std::string words;
  for (const rhyme::TextSpan& span : line.unread) {
    if (!words.empty()) words += separator;
    words += Utf16ToUtf8(std::u16string_view(line.text).substr(span.begin, span.end - span.begin));
  }
  return words;
}

std::string FormatText(const rhyme::VerseAnalysis& verse) {
  std::string out;
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const rhyme::LineSound& line = *verse.lines[i];
    const std::string number = std::to_string(i + 1);
    out += std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + ' ';
    const std::string letter = Letter(verse.rhymes[i]);
    out += letter.empty() ? std::string("-") : letter;
    out += "  " + Utf16ToUtf8(line.text);
    if (line.HasSound()) {
      out += "  " + Utf16ToUtf8(rhyme::PronunciationOf(line)) + "  " + rhyme::Spaced(line.key) +
             "  " + std::to_string(line.morae.size()) + "拍";
    }
    // A negative repeat_of means the line repeats no other; 0 is a real index, the first line, and
    // prints as 1.
    if (const int first = verse.rhymes[i].repeat_of; first >= 0)
      out += "  (" + std::to_string(first + 1) + "行目の繰り返し)";
    if (!line.unread.empty()) out += "  読めない語: " + UnreadWords(line, ", ");
    out += '\n';
  }
  for (const rhyme::RhymeGroup& group : verse.groups) {
    out += std::string(KindName(group.kind));
    if (const std::string letter = GroupLetter(verse, group); !letter.empty()) out += ' ' + letter;
    out += "  " + rhyme::Spaced(group.key) + "  " + std::to_string(group.key.size()) + "拍 ";
    for (const rhyme::RhymePlace& place : group.places)
      out += ' ' + std::to_string(place.line + 1) + ':' + PlaceText(verse, place);
    out += '\n';
  }
  return out;
}

std::string FormatTsv(const rhyme::VerseAnalysis& verse) {
  std::string out;
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const rhyme::LineSound& line = *verse.lines[i];
    // The variable hides the namespace of the same name, yet `rhyme::PronunciationOf` below still
    // compiles, because a name before `::` is looked up among namespaces and types only.
    const rhyme::LineRhyme& rhyme = verse.rhymes[i];
    // Every line row has the same nine fields, with a missing letter or number left empty, so that
    // a reader can go by column.
    out += "line\t" + std::to_string(i + 1) + '\t' + Letter(rhyme) + '\t';
    AppendTsvField(out, line.text);
    out += '\t';
    AppendTsvField(out, rhyme::PronunciationOf(line));
    out += '\t' + line.key + '\t' + std::to_string(line.morae.size()) + '\t' +
           (rhyme.end_group < 0 ? std::string() : std::to_string(rhyme.end_group + 1)) + '\t' +
           (rhyme.repeat_of < 0 ? std::string() : std::to_string(rhyme.repeat_of + 1)) + '\n';
  }
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = verse.groups[g];
    out += "group\t" + std::to_string(g + 1) + '\t' + std::string(KindName(group.kind)) + '\t' +
           group.key + '\t';
    for (std::size_t p = 0; p < group.places.size(); ++p) {
      const rhyme::RhymePlace& place = group.places[p];
      if (p > 0) out += ',';
      out += std::to_string(place.line + 1) + ':' + std::to_string(place.first) + '-' +
             std::to_string(place.end) + ':';
      // The text goes back to UTF-16 because that is what AppendTsvField takes. Commas are escaped
      // as well, since a bare one separates the places of a group.
      AppendTsvField(out, dictionary::Utf8ToUtf16(PlaceText(verse, place)), u',');
    }
    out += '\n';
  }
  return out;
}

std::string FormatJson(const rhyme::VerseAnalysis& verse) {
  using Json = nlohmann::ordered_json;
  Json lines = Json::array();
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const rhyme::LineSound& line = *verse.lines[i];
    const rhyme::LineRhyme& rhyme = verse.rhymes[i];
    const std::string letter = Letter(rhyme);
    Json unread = Json::array();
    for (const rhyme::TextSpan& span : line.unread) {
      unread.push_back(
          Utf16ToUtf8(std::u16string_view(line.text).substr(span.begin, span.end - span.begin)));
    }
    lines.push_back({{"number", i + 1},
                     {"letter", letter.empty() ? Json(nullptr) : Json(letter)},
                     {"text", Utf16ToUtf8(line.text)},
                     {"sound", Utf16ToUtf8(rhyme::PronunciationOf(line))},
                     {"key", line.key},
                     {"morae", line.morae.size()},
                     {"end_group", rhyme.end_group < 0 ? Json(nullptr) : Json(rhyme.end_group + 1)},
                     {"repeat_of", rhyme.repeat_of < 0 ? Json(nullptr) : Json(rhyme.repeat_of + 1)},
                     {"unread", std::move(unread)}});
  }
  Json groups = Json::array();
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = verse.groups[g];
    Json places = Json::array();
    for (const rhyme::RhymePlace& place : group.places) {
      places.push_back({{"line", place.line + 1},
                        {"first", place.first},
                        {"end", place.end},
                        {"text", PlaceText(verse, place)}});
    }
    groups.push_back({{"number", g + 1},
                      {"kind", KindName(group.kind)},
                      {"key", group.key},
                      {"places", std::move(places)}});
  }
  Json all = Json::object();
  all["lines"] = std::move(lines);
  all["groups"] = std::move(groups);
  return all.dump() + '\n';
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return bytes;
    // A read interrupted by a signal is simply tried again. A short read is no end of input
    // either; only a result of 0 is.
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error("cannot read the standard input");
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// A named input: a regular file whole, or a pipe, a socket or a terminal (/dev/stdin, a
// process substitution) read to its end. Other devices are refused as ReadFileBytes does.
std::string ReadInput(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 &&
      (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
       (S_ISCHR(info.st_mode) && path.starts_with("/dev/std")))) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw dictionary::FileOpenError(path);
    // Closes the descriptor on the way out, also when ReadAll throws. ReadAll itself leaves it
    // open, as RunVerse passes it one that belongs to the caller.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    return ReadAll(fd);
  }
  return dictionary::ReadFileBytes(path);
}

}  // namespace

std::string FormatVerse(const rhyme::VerseAnalysis& verse, VerseFormat format) {
  switch (format) {
    case VerseFormat::kTsv:
      return FormatTsv(verse);
    case VerseFormat::kJson:
      return FormatJson(verse);
    case VerseFormat::kHtml:
      return rhyme::VerseHtml(rhyme::DescribeVerse(verse), "歌詞");
    case VerseFormat::kText:
      break;
  }
  return FormatText(verse);
}

int RunVerse(const VerseOptions& options, int in_fd, int out_fd) {
  std::string bytes = options.input == "-" ? ReadAll(in_fd) : ReadInput(options.input);
  // Left in place, the mark would be decoded as part of the first line's text.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  rhyme::VerseReader reader;
  // The output is complete before the first byte is written, so an error thrown while analysing or
  // formatting leaves nothing half printed.
  WriteOut(out_fd, FormatVerse(reader.Read(rhyme::SplitVerse(dictionary::Utf8ToUtf16(bytes))),
                               options.format));
  return 0;
}

}  // namespace tovanel::cli
