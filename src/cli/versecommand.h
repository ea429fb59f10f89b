// `tovanel-cli verse`: a lyric read line by line with its rhymes, as the lyric sheet shows
// them: each line's text, sound, key, mora count and scheme letter, then the rhyme groups.
#pragma once

#include "rhyme/verse.h"

#include <string>
#include <vector>

namespace tovanel::cli {

enum class VerseFormat { kText, kTsv, kJson, kHtml };

struct VerseOptions {
  VerseFormat format = VerseFormat::kText;
  std::string input = "-";  // a UTF-8 file, a pipe (/dev/stdin), or "-" for stdin
};

// The analysis in one format; lines and groups are numbered from 1.
//   text: " 1 A  夜中に食べたラーメン  ヨナカニタベタラーメン  o a a i a e a a a e N  11拍"
//         then "end A  a a e N  4拍  1:ラーメン 2:カーテン" per group ("inside" for internal)
//   tsv:  "line\t1\tA\t夜中に…\tヨナカニ…\toaaiaeaaaeN\t11\t1\t" (then its end group and
//         the line it repeats, each empty when none), then
//         "group\t1\tend\taaeN\t1:7-11:ラーメン,2:7-11:カーテン"; text fields escaped as the
//         rhyme TSV's (AppendTsvField), a place's text with its commas too
//   json: {"lines":[{"number":1,"letter":"A",...,"repeat_of":null,"unread":[]}],
//          "groups":[{"kind":"end",...}]} (nlohmann::json)
//   html: the coloured verse as a page of its own (rhyme/verseview.h), as the sheet's PDF
std::string FormatVerse(const rhyme::VerseAnalysis& verse, VerseFormat format);

// Reads the input (UTF-8, a byte-order mark skipped), analyses and prints it. The command's
// work inside the tool's boundary: errors are thrown.
int RunVerse(const VerseOptions& options, int in_fd, int out_fd);

}  // namespace tovanel::cli
