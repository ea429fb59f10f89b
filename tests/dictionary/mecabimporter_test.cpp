#include "dictionary/mecabimporter.h"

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

}  // namespace
}  // namespace tovanel::dictionary
