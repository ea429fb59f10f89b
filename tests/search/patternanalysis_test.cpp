#include "search/patternanalysis.h"

#include <gtest/gtest.h>

namespace tovanel::search {
namespace {

TEST(RequiredFieldLiteral, FindsTheLiteralOnlyWhereNoMatchCanHoldACommaInItsBody) {
  struct Case {
    std::u16string pattern;
    std::optional<std::u16string> literal;
  };
  const Case cases[] = {
      {u"^.*?,(ソウ[^,]*?),$", u"ソウ"},
      {u"^.*?,([オコ][ウク][エケ]ン),$", u"ン"},
      {u"^.*?,([^,]*?カナ[^,]*?),$", u"カナ"},
      {u"^.*?,(ア[^,]イウ),$", u"イウ"},  // the longest run
      {u"^.*?,(ソ+ウ),$", u"ソ"},         // "+" ends a run: more ソ may follow
      {u"^.*?,(ソ?ウ),$", u"ウ"},
      {u"^.*?,(ン{2}),$", u"ン"},
      {u"^.*?,((?:ア|イ)ン),$", u"ン"},
      {u"^.*?,([^,]*?),$", std::nullopt},    // no literal
      {u"^.*?,(ア|ン),$", std::nullopt},     // a choice at the top
      {u"^.*?,(.ン),$", std::nullopt},       // "." matches a comma
      {u"^.*?,([+--]ン),$", std::nullopt},   // a range over the comma
      {u"^.*?,([^ア]ン),$", std::nullopt},   // a negated class without a comma
      {u"^.*?,(\\u30f3),$", std::nullopt},   // escapes are not read
      {u"^.*?,(ア)(イ),$", std::nullopt},    // the body does not close its own group
      {u"^.*?,(ア(?=イ)),$", std::nullopt},  // look-ahead
      {u"^.*?,(アン),", std::nullopt},       // another suffix
      {u"^.*,(アン),$", std::nullopt},       // another prefix
      {u"^.*?,([]ン),$", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequiredFieldLiteral(c.pattern), c.literal) << testing::PrintToString(c.pattern);
  }
}

}  // namespace
}  // namespace tovanel::search
