#include "cli/versecommand.h"

#include "cli/commandline.h"
#include "cli/consoleoutput.h"
#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "dictionary/fileio.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

namespace tovanel::cli {

namespace {

using dictionary::Utf16ToUtf8;

std::string Spaced(std::string_view key) {
  std::string spaced;
  for (const char letter : key) {
    if (!spaced.empty()) spaced += ' ';
    spaced += letter;
  }
  return spaced;
}

void AppendJson(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Letter(const rhyme::LineRhyme& rhyme) {
  return rhyme.letter == 0 ? std::string() : std::string(1, rhyme.letter);
}

// What a place's morae are written with: "ラーメン".
std::string PlaceText(const rhyme::VerseAnalysis& verse, const rhyme::RhymePlace& place) {
  const rhyme::LineSound& line = *verse.lines[place.line];
  const rhyme::TextSpan span = rhyme::SpanOfMorae(line, place.first, place.end);
  return Utf16ToUtf8(std::u16string_view(line.text).substr(span.begin, span.end - span.begin));
}

// The letter of an end group: that of its lines.
std::string GroupLetter(const rhyme::VerseAnalysis& verse, const rhyme::RhymeGroup& group) {
  if (group.kind != rhyme::RhymeKind::End) return {};
  return Letter(verse.rhymes[group.places.front().line]);
}

std::string_view KindName(rhyme::RhymeKind kind) {
  return kind == rhyme::RhymeKind::End ? "end" : "inside";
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
      out += "  " + Utf16ToUtf8(rhyme::PronunciationOf(line)) + "  " + Spaced(line.key) + "  " +
             std::to_string(line.morae.size()) + "拍";
    }
    out += '\n';
  }
  for (const rhyme::RhymeGroup& group : verse.groups) {
    out += std::string(KindName(group.kind));
    if (const std::string letter = GroupLetter(verse, group); !letter.empty()) out += ' ' + letter;
    out += "  " + Spaced(group.key) + "  " + std::to_string(group.key.size()) + "拍 ";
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
    const int group = verse.rhymes[i].end_group;
    out += "line\t" + std::to_string(i + 1) + '\t' + Letter(verse.rhymes[i]) + '\t' +
           Utf16ToUtf8(line.text) + '\t' + Utf16ToUtf8(rhyme::PronunciationOf(line)) + '\t' +
           line.key + '\t' + std::to_string(line.morae.size()) + '\t' +
           (group < 0 ? std::string() : std::to_string(group + 1)) + '\n';
  }
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = verse.groups[g];
    out += "group\t" + std::to_string(g + 1) + '\t' + std::string(KindName(group.kind)) + '\t' +
           group.key + '\t';
    for (std::size_t p = 0; p < group.places.size(); ++p) {
      const rhyme::RhymePlace& place = group.places[p];
      if (p > 0) out += ',';
      out += std::to_string(place.line + 1) + ':' + std::to_string(place.first) + '-' +
             std::to_string(place.end) + ':' + PlaceText(verse, place);
    }
    out += '\n';
  }
  return out;
}

std::string FormatJson(const rhyme::VerseAnalysis& verse) {
  std::string out = "{\"lines\":[";
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const rhyme::LineSound& line = *verse.lines[i];
    const int group = verse.rhymes[i].end_group;
    if (i > 0) out += ',';
    out += "{\"number\":" + std::to_string(i + 1) + ",\"letter\":";
    const std::string letter = Letter(verse.rhymes[i]);
    if (letter.empty())
      out += "null";
    else
      AppendJson(out, letter);
    out += ",\"text\":";
    AppendJson(out, Utf16ToUtf8(line.text));
    out += ",\"sound\":";
    AppendJson(out, Utf16ToUtf8(rhyme::PronunciationOf(line)));
    out += ",\"key\":\"" + line.key + "\",\"morae\":" + std::to_string(line.morae.size()) +
           ",\"end_group\":" + (group < 0 ? std::string("null") : std::to_string(group + 1)) + '}';
  }
  out += "],\"groups\":[";
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = verse.groups[g];
    if (g > 0) out += ',';
    out += "{\"number\":" + std::to_string(g + 1) + ",\"kind\":\"" +
           std::string(KindName(group.kind)) + "\",\"key\":\"" + group.key + "\",\"places\":[";
    for (std::size_t p = 0; p < group.places.size(); ++p) {
      const rhyme::RhymePlace& place = group.places[p];
      if (p > 0) out += ',';
      out += "{\"line\":" + std::to_string(place.line + 1) +
             ",\"first\":" + std::to_string(place.first) + ",\"end\":" + std::to_string(place.end) +
             ",\"text\":";
      AppendJson(out, PlaceText(verse, place));
      out += '}';
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error("cannot read the standard input");
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string FormatVerse(const rhyme::VerseAnalysis& verse, VerseFormat format) {
  switch (format) {
    case VerseFormat::kTsv:
      return FormatTsv(verse);
    case VerseFormat::kJson:
      return FormatJson(verse);
    case VerseFormat::kText:
      break;
  }
  return FormatText(verse);
}

int RunVerse(const VerseOptions& options, int in_fd, int out_fd) {
  std::string bytes =
      options.input == "-" ? ReadAll(in_fd) : dictionary::ReadFileBytes(options.input);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  rhyme::VerseReader reader;
  WriteOut(out_fd, FormatVerse(reader.Read(rhyme::SplitVerse(dictionary::Utf8ToUtf16(bytes))),
                               options.format));
  return 0;
}

}  // namespace tovanel::cli
