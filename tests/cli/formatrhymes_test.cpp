// The rhyme formats on results no fixture dictionary can hold: characters outside the BMP,
// quotes, control characters, tabs and the separators inside surfaces.
#include "cli/clitool.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using tovanel::cli::FormatRhymes;
using tovanel::cli::RhymeFormat;

tovanel::rhyme::RhymeAnswer Answer(std::vector<std::u16string> surfaces, std::optional<long> cost) {
  tovanel::rhyme::RhymeAnswer answer;
  answer.results.push_back({u"よしの", "oio", 3, 3, std::move(surfaces), cost});
  answer.total = 1;
  return answer;
}

// 𠮷 is U+20BB7, a surrogate pair in UTF-16: it must come out as its four UTF-8 bytes, not
// as two replacement characters.
TEST(FormatRhymes, JsonWritesCharactersOutsideTheBmpAndEscapesWhatJsonNeeds) {
  const std::string out = FormatRhymes(
      Answer({u"\U00020BB7野", u"\"引用\"\\", std::u16string(u"a\u0001\tb")}, std::nullopt),
      RhymeFormat::kJson, false);
  EXPECT_EQ(
      out,
      "{\"reading\":\"よしの\",\"key\":\"oio\",\"morae\":3,\"matching\":3,\"surfaces\":["
      "\"\xF0\xA0\xAE\xB7野\",\"\\\"引用\\\"\\\\\",\"a\\u0001\\tb\"],\"cost\":null,\"score\":0}\n");
  const nlohmann::json parsed = nlohmann::json::parse(out);
  EXPECT_EQ(parsed["surfaces"][0].get<std::string>(), "\xF0\xA0\xAE\xB7野");
  EXPECT_EQ(parsed["surfaces"][2].get<std::string>(), "a\x01\tb");
}

TEST(FormatRhymes, JsonIsOneObjectPerLine) {
  tovanel::rhyme::RhymeAnswer answer = Answer({u"吉野"}, 3100);
  answer.results.push_back({u"こうこう", "oooo", 4, 2, {u"高校", u"\U0001F600"}, 2061});
  std::istringstream lines(FormatRhymes(answer, RhymeFormat::kJson, false));
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["cost"], 3100);
  EXPECT_EQ(objects[1]["surfaces"][1].get<std::string>(), "\xF0\x9F\x98\x80");
}

// Each row keeps its seven columns and each surface stays one: a tab, a line break, a backslash
// and the separator in use (、, or a space between a pair's words) get a backslash.
TEST(FormatRhymes, TsvEscapesWhatWouldSplitAColumnOrASurface) {
  EXPECT_EQ(FormatRhymes(Answer({u"ソー、メン", u"素\t麺\n", u"\\\U00020BB7"}, 2000),
                         RhymeFormat::kTsv, false),
            "よしの\toio\t3\t3\tソー\\、メン、素\\t麺\\n、\\\\\xF0\xA0\xAE\xB7\t2000\t0\n");
  EXPECT_EQ(FormatRhymes(Answer({u"a b", u"、"}, std::nullopt), RhymeFormat::kTsv, true),
            "よしの\toio\t3\t3\ta\\ b 、\t\t0\n");
}

}  // namespace
