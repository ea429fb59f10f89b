/*
 * Turns an analysed verse into a page in two steps. DescribeVerse paints rhyme numbers and unread
 * flags onto each character, then joins neighbours with equal marks into runs. VerseHtml only
 * formats that description and never looks at the analysis again. The two share the colour
 * numbers: end and internal groups are counted separately from 0, and EndColour and InternalColour
 * turn each number into a hue, so table and legend agree without storing any colour.
 */
#include "rhyme/verseview.h"

#include "dictionary/encoding.h"

#include <cmath>
#include <cstdio>

namespace tovanel::rhyme {

namespace {

// The sheet's hues: end rhymes light behind the text, internal ones dark as underlines.
constexpr int kEndHues[] = {210, 30, 120, 290, 0, 170, 60, 330};
constexpr int kInternalHues[] = {15, 250, 95, 320, 185, 45};

// HSV (hue in degrees, saturation and value 0..255) as "#rrggbb".
std::string Hsv(int hue, int saturation, int value) {
  // Worked example for hue 210, saturation 80, value 250: h is 3.5, so green takes x and blue
  // takes c. Scaled to 255, c is about 78.4, x 39.2 and m 171.6, which gives "#acd3fa".
  const double s = saturation / 255.0;
  const double v = value / 255.0;
  const double c = v * s;
  const double h = hue / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0;
  double g = 0;
  double b = 0;
  if (h < 1) {
    r = c, g = x;
  } else if (h < 2) {
    r = x, g = c;
  } else if (h < 3) {
    g = c, b = x;
  } else if (h < 4) {
    g = x, b = c;
  } else if (h < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  const double m = v - c;
  // Exactly "#", six digits and the terminating zero.
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(std::lround((r + m) * 255)),
                static_cast<int>(std::lround((g + m) * 255)),
                static_cast<int>(std::lround((b + m) * 255)));
  return hex;
}

// Works byte by byte, which suits UTF-8: bytes of a multibyte character are never equal to these
// ASCII signs. The quote is replaced too, so the result also fits inside a double-quoted
// attribute.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

// Numbers past the table start over, so group 8 gets the hue of group 0. A negative number would
// also land on some hue, so callers must test for -1 first.
std::string EndColour(int colour) {
  return Hsv(kEndHues[static_cast<std::size_t>(colour) % std::size(kEndHues)], 80, 250);
}

std::string InternalColour(int colour) {
  return Hsv(kInternalHues[static_cast<std::size_t>(colour) % std::size(kInternalHues)], 255, 170);
}

VerseView DescribeVerse(const VerseAnalysis& verse) {
  VerseView view;
  view.lines.resize(verse.lines.size());
  // Per character of each line: its end colour, internal colour and whether it is unread.
  struct Mark {
    int end = -1;
    int internal = -1;
    bool unread = false;
  };
  // Marks are collected per character because the spans of unread words, end rhymes and internal
  // rhymes may overlap in any way. The analysis must hold one rhymes entry for each line.
  std::vector<std::vector<Mark>> marks(verse.lines.size());
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const LineSound& line = *verse.lines[i];
    marks[i].resize(line.text.size());
    for (const TextSpan& span : line.unread) {
      for (std::size_t c = span.begin; c < span.end; ++c) marks[i][c].unread = true;
    }
    ViewLine& shown = view.lines[i];
    const LineRhyme& rhyme = verse.rhymes[i];
    if (rhyme.letter != 0) shown.letter = std::string(1, rhyme.letter);
    shown.repeat_of = rhyme.repeat_of;
    shown.morae = line.morae.size();
  }
  int internal = 0;
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    const RhymeGroup& group = verse.groups[g];
    const bool end = group.kind == RhymeKind::End;
    // Each kind has its own counter: groups End, Internal, End get 0, 0, 1. An internal group's
    // number is therefore also its index in internal_keys, which the legend relies on.
    const int colour = end ? static_cast<int>(view.end_groups++) : internal++;
    if (!end) view.internal_keys.push_back(Spaced(group.key));
    for (const RhymePlace& place : group.places) {
      const LineSound& line = *verse.lines[place.line];
      // Places count morae while marks count UTF-16 units, so the span translates between them.
      // Where two groups of one kind cover a character, the later group wins; an end and an
      // internal mark can stand together.
      const TextSpan span = SpanOfMorae(line, place.first, place.end);
      for (std::size_t c = span.begin; c < span.end && c < line.text.size(); ++c)
        (end ? marks[place.line][c].end : marks[place.line][c].internal) = colour;
      // The same mora indexes cut the vowels out of the line's key, so the key must hold one char
      // per mora.
      if (end) {
        view.lines[place.line].end_colour = colour;
        view.lines[place.line].rhyme =
            Spaced(std::string_view(line.key).substr(place.first, place.end - place.first));
      }
    }
  }
  for (std::size_t i = 0; i < verse.lines.size(); ++i) {
    const std::u16string& text = verse.lines[i]->text;
    for (std::size_t c = 0; c < text.size(); ++c) {
      const Mark& mark = marks[i][c];
      std::vector<StyledRun>& runs = view.lines[i].runs;
      // A new run starts as soon as one of the three marks changes. The runs joined in order give
      // back the whole text, and an empty line has no runs.
      if (runs.empty() || runs.back().end_colour != mark.end ||
          runs.back().internal_colour != mark.internal || runs.back().unread != mark.unread)
        runs.push_back({{}, mark.end, mark.internal, mark.unread});
      runs.back().text += text[c];
    }
  }
  return view;
}

std::string VerseHtml(const VerseView& view, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendEscaped(out, title);
  out +=
      "</title>\n<style>\n"
      "body { font-family: sans-serif; }\n"
      "table { border-collapse: collapse; }\n"
      "td { padding: 2px 6px; vertical-align: top; }\n"
      "td.letter { font-weight: bold; text-align: center; }\n"
      "td.morae, td.rhyme { color: #555555; font-size: small; white-space: nowrap; }\n"
      ".unread { color: #777777; text-decoration: underline dotted; }\n"
      "</style>\n</head>\n<body>\n<h1>";
  AppendEscaped(out, title);
  out += "</h1>\n<table>\n";
  for (const ViewLine& line : view.lines) {
    out += "<tr><td class=\"letter\"";
    if (line.end_colour >= 0)
      out += " style=\"background-color:" + EndColour(line.end_colour) + "\"";
    out += ">";
    AppendEscaped(out, line.letter);
    if (line.repeat_of >= 0) out += "↻";
    out += "</td><td class=\"morae\">";
    if (!line.letter.empty()) out += std::to_string(line.morae) + "拍";
    out += "</td><td class=\"text\">";
    for (const StyledRun& run : line.runs) {
      std::string style;
      // End rhymes set the background and internal rhymes the text colour and underline, so a run
      // that belongs to both shows both.
      if (run.end_colour >= 0)
        style += "background-color:" + EndColour(run.end_colour) + ";font-weight:bold;";
      if (run.internal_colour >= 0) {
        style += "color:" + InternalColour(run.internal_colour) + ";text-decoration:underline;";
      }
      const bool plain = style.empty() && !run.unread;
      if (!plain) {
        out += "<span";
        if (run.unread) out += " class=\"unread\" title=\"読めない語\"";
        if (!style.empty()) out += " style=\"" + style + "\"";
        out += ">";
      }
      AppendEscaped(out, dictionary::Utf16ToUtf8(run.text));
      if (!plain) out += "</span>";
    }
    out += "</td><td class=\"rhyme\">";
    AppendEscaped(out, line.rhyme);
    out += "</td></tr>\n";
  }
  out += "</table>\n<p>行末の韻 " + std::to_string(view.end_groups) + "組 (記号と背景色)";
  out += " · 中の韻 " + std::to_string(view.internal_keys.size()) + "組 (色の下線";
  // The position in internal_keys serves as the colour number, giving each key the colour its runs
  // have in the table.
  for (std::size_t i = 0; i < view.internal_keys.size(); ++i) {
    out += i == 0 ? ": " : ", ";
    out += "<span style=\"color:" + InternalColour(static_cast<int>(i)) +
           ";text-decoration:underline\">" + view.internal_keys[i] + "</span>";
  }
  out += ") · ↻ 繰り返し · 点線 読めない語</p>\n</body>\n</html>\n";
  return out;
}

// Splits by byte, so it suits keys whose letters are single-byte characters.
std::string Spaced(std::string_view key) {
  std::string spaced;
  for (const char letter : key) {
    if (!spaced.empty()) spaced += ' ';
    spaced += letter;
  }
  return spaced;
}

}  // namespace tovanel::rhyme
