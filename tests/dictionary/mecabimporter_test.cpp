#include "dictionary/mecabimporter.h"

#include "dictionary/encoding.h"

#include <gtest/gtest.h>

namespace tovanel::dictionary {
namespace {

TEST(SplitCsvRecord, FollowsMecabQuoting) {
  struct Case {
    std::u16string_view record;
    std::vector<std::u16string> fields;
  };
  const Case cases[] = {
      {u"a,b,c", {u"a", u"b", u"c"}},
      {u"", {u""}},
      {u"a,,", {u"a", u"", u""}},
      {uR"(",",x)", {u",", u"x"}},
      {uR"("say ""hi""",y)", {uR"(say "hi")", u"y"}},
      // A quote inside an unquoted field is text (NAIST-jdic's last column is XML).
      {uR"(x,<w orth="あ">,z)", {u"x", uR"(<w orth="あ">)", u"z"}},
      {uR"("ab"cd,e)", {u"abcd", u"e"}},
      {uR"("open,)", {u"open,"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCsvRecord(c.record), c.fields);
  }
}

// The same entry in each input encoding gives the same Shift-JIS line; a UTF-8 byte-order mark
// is no part of the first field.
TEST(MecabImporter, ReadsEachInputEncoding) {
  const std::u16string entry =
      u"そうめん,1285,1285,5543,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン\n";
  const std::string line =
      EncodeShiftJis(u"そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,");
  const std::pair<InputEncoding, std::string> inputs[] = {
      {InputEncoding::kEucJp,
       "\xA4\xBD\xA4\xA6\xA4\xE1\xA4\xF3,1285,1285,5543,\xCC\xBE\xBB\xEC,\xB0\xEC\xC8\xCC,*,*,*,"
       "*,\xA4\xBD\xA4\xA6\xA4\xE1\xA4\xF3,\xA5\xBD\xA5\xA6\xA5\xE1\xA5\xF3,"
       "\xA5\xBD\xA1\xBC\xA5\xE1"
       "\xA5\xF3\n"},
      {InputEncoding::kUtf8, "\xEF\xBB\xBF" + Utf16ToUtf8(entry)},
      {InputEncoding::kShiftJis, EncodeShiftJis(entry)},
  };
  for (const auto& [from, bytes] : inputs) {
    SCOPED_TRACE(static_cast<int>(from));
    MecabImporter importer(from);
    importer.AddFile(bytes);
    EXPECT_EQ(importer.Lines(), std::vector<std::string>{line});
    EXPECT_EQ(importer.Counts().written, 1u);
    EXPECT_EQ(importer.Counts().undecodable, 0u);
  }
}

}  // namespace
}  // namespace tovanel::dictionary
