// Turns MeCab dictionary CSV (NAIST-jdic or IPAdic layout) into the program's dictionary
// lines: Shift-JIS, one entry a line, ending with the katakana reading and a comma; and keeps
// each written line's word cost for the commonness file beside the dictionary.
//   "そうめん,1285,1285,5543,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン"
//   ⇒ "そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,"   cost record
//   "そうめん,ソウメン,5543"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovanel::dictionary {

struct WeightList;

enum class InputEncoding { kEucJp, kUtf8, kShiftJis };

// One CSV record in MeCab's dialect: a field that begins with a double quote runs to the
// closing quote, "" inside it standing for one quote; quotes elsewhere are plain text.
//   R"(a,"b,c","say ""hi""",d"e)" ⇒ {a, b,c, say "hi", d"e}
std::vector<std::u16string> SplitCsvRecord(std::u16string_view record);

struct ImportCounts {
  std::size_t entries = 0;          // non-blank input lines
  std::size_t written = 0;          // distinct lines kept
  std::size_t duplicates = 0;       // lines equal to one kept before
  std::size_t undecodable = 0;      // not valid in the input encoding
  std::size_t too_few_columns = 0;  // fewer than the 13 columns of the layout
  std::size_t no_reading = 0;       // reading empty or "*"
  std::size_t comma_in_field = 0;   // a kept field holds a comma: it would shift the fields
  std::size_t not_shift_jis = 0;    // a character Shift-JIS cannot hold
};

class MecabImporter {
 public:
  explicit MecabImporter(InputEncoding from) : m_from(from) {}

  // Adds the entries of one file's bytes, in order.
  void AddFile(std::string_view bytes);

  // The dictionary lines (Shift-JIS bytes, no line break) in first-seen order.
  const std::vector<std::string>& Lines() const { return m_lines; }
  const ImportCounts& Counts() const { return m_counts; }

  // The commonness file of Lines() (see commonness.h): one record per line, in the same
  // order, with the lowest cost of the entries that gave that line (none where no entry had
  // a readable cost) and the line's weight in `weights` by its surface and reading (none
  // without a list or where the list lacks the word).
  std::string CommonnessBytes(const WeightList* weights = nullptr) const;

 private:
  void AddRecord(std::u16string_view record);

  InputEncoding m_from;
  std::vector<std::string> m_lines;
  std::vector<std::optional<long>> m_costs;             // of each line
  std::unordered_map<std::string, std::size_t> m_seen;  // line ⇒ its index
  ImportCounts m_counts;
};

}  // namespace tovanel::dictionary
