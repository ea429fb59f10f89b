// Exact keys against the peer the rhyme index replaces: a regular-expression search over the
// pronunciation field (the reading where there is none), with the mora rules written out as a
// pattern. Both must find the same lines of the full dictionary.
#include "rhyme/rhymeindex.h"

#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/executablefolder.h"
#include "dictionary/fileio.h"
#include "dictionary/stringlist.h"
#include "search/kana.h"
#include "search/regexp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>

namespace tovanel::rhyme {
namespace {

// The letters of each vowel, written out apart from the index's own table.
struct VowelLetters {
  char vowel;
  std::u16string_view full;   // letters that start a mora (ヵ ヶ among them)
  std::u16string_view small;  // small kana that join the letter before them
};
constexpr VowelLetters kVowels[] = {
    {'a', u"アカガサザタダナハバパマヤラワヷヵ", u"ァャヮ"},
    {'i', u"イキギシジチヂニヒビピミリヰヸ", u"ィ"},
    {'u', u"ウクグスズツヅヌフブプムユルヴ", u"ゥュ"},
    {'e', u"エケゲセゼテデネヘベペメレヱヹヶ", u"ェ"},
    {'o', u"オコゴソゾトドノホボポモヨロヲヺ", u"ォョ"},
};

// One field whose morae spell `key`, as a pattern. A mora with vowel v is a full letter of v
// not followed by a small kana, or a run of a starting letter and small kana ending in a small
// kana of v, or a small kana of v standing alone (after ン, ッ, ー or the field's start), or ー
// where the vowel before it is v.
std::u16string MoraePattern(std::string_view key) {
  // Built by appending only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::u16string.
  const auto join = [](std::initializer_list<std::u16string_view> parts) {
    std::u16string joined;
    for (const std::u16string_view part : parts) joined += part;
    return joined;
  };
  std::u16string all_small;
  std::u16string all_full;
  for (const VowelLetters& v : kVowels) {
    all_small += v.small;
    all_full += v.full;
  }
  const std::u16string small = join({u"[", all_small, u"]"});
  const std::u16string not_small_next = join({u"(?!", small, u")"});
  const std::u16string alone = join({u"(?<![", all_full, all_small, u"])"});
  std::u16string pattern;
  char vowel = 0;
  for (const char letter : key) {
    if (letter == 'N') {
      pattern += u"ン";
      continue;
    }
    if (letter == 'Q') {
      pattern += u"ッ";
      continue;
    }
    for (const VowelLetters& v : kVowels) {
      if (v.vowel != letter) continue;
      const std::u16string own_small = join({u"[", v.small, u"]"});
      pattern += join({u"(?:[", v.full, u"]", not_small_next});
      pattern += join(
          {u"|(?:[", all_full, u"]|", alone, small, u")", small, u"*", own_small, not_small_next});
      pattern += join({u"|", alone, own_small, not_small_next});
      if (vowel == letter) pattern += u"|ー";
      pattern += u")";
    }
    vowel = letter;
  }
  return pattern;
}

// Lines whose second-to-last field spells the key, or whose last field does where the one
// before it is no katakana sound text.
std::u16string LinePattern(std::string_view key) {
  const std::u16string morae = MoraePattern(key);
  std::u16string pattern = u"^(?:[^,\r\n]*,)*?(?:";
  pattern += morae;
  pattern += u",[^,\r\n]*|(?![ァ-ヺー]+,)[^,\r\n]*,";
  pattern += morae;
  pattern += u"),$";
  return pattern;
}

using Found = std::set<std::u16string>;  // "reading|surface"

Found ByRegExp(const dictionary::SharedText& text, std::string_view key) {
  search::TRegExp regexp;
  regexp.SetGlobal(true);
  regexp.SetMultiline(true);
  regexp.SetPattern(LinePattern(key));
  const search::MatchCollection matches = regexp.Execute(text);
  Found found;
  for (std::size_t i = 0; i < matches.Count(); ++i) {
    std::u16string_view line = matches.Item(i).Value();
    line.remove_suffix(1);  // the final comma
    const std::u16string_view surface = line.substr(0, line.find(u','));
    const std::u16string_view reading = line.substr(line.rfind(u',') + 1);
    std::u16string item = search::ToHiragana(reading);
    item += u'|';
    item += surface;
    found.insert(std::move(item));
  }
  return found;
}

Found ByIndex(const RhymeIndex& index, std::string_view key) {
  QueryAnalysis query;
  query.key = key;
  RhymeOptions options;
  options.kind = MatchKind::Exact;
  options.proper = options.forms = true;
  options.strict = true;  // one row per reading as written, as the search has it
  Found found;
  for (const RhymeResult& result : index.Search(query, options).results) {
    for (const std::u16string& surface : result.surfaces) {
      std::u16string item = result.reading;
      item += u'|';
      item += surface;
      found.insert(std::move(item));
    }
  }
  return found;
}

TEST(RhymeDifferential, PatternSpellsTheMoraRules) {
  // The pattern itself, on lines whose sound the mora table already pins down.
  const auto text = std::make_shared<const std::u16string>(
      u"a,キャプテン,x,\r\nb,キヤプテン,x,\r\nc,*,キャプテン,\r\nd,ンァプテン,x,\r\n");
  EXPECT_EQ(ByRegExp(text, "aueN"), (Found{u"x|a", u"きゃぷてん|c"}));
  EXPECT_EQ(ByRegExp(text, "iaueN"), (Found{u"x|b"}));
  EXPECT_EQ(ByRegExp(text, "NaueN"), (Found{u"x|d"}));
}

TEST(RhymeDifferential, ExactKeysFindTheLinesOfTheRegExpSearch) {
  const std::string path = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no full dictionary at " << path;
  const dictionary::SharedText text = dictionary::LoadSearchText(path);
  // The search spells エイ as written.
  const std::shared_ptr<const RhymeIndex> index = RhymeIndex::Build(text, "", SoundModel::kWritten);

  // Keys of the words in the examples, keys full of small kana, ー after N and Q, and keys
  // drawn at random (a fixed seed, so a failure repeats).
  std::vector<std::string> keys = {"aaeN",  "oooo", "ooeN", "aueN", "oQo",  "ii",
                                   "aiaoo", "oo",   "aN",   "aNa",  "aQa",  "u",
                                   "N",     "uuu",  "iu",   "eeee", "oQooo"};
  std::mt19937 random(11);
  const std::string letters = "aiueoNQ";
  for (int i = 0; i < 12; ++i) {
    std::string key;
    const std::size_t length = 2 + random() % 4;
    for (std::size_t j = 0; j < length; ++j) key += letters[random() % (j == 0 ? 5 : 7)];
    keys.push_back(key);
  }
  std::size_t lines = 0;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const Found expected = ByRegExp(text, key);
    EXPECT_EQ(ByIndex(*index, key), expected);
    lines += expected.size();
  }
  EXPECT_GT(lines, 10000u);  // the keys reach a good part of the dictionary
}

TEST(RhymeDifferential, IndexOfOneQueryAnswersAsTheFullIndex) {
  const std::string path = dictionary::DictionaryFilePath(dictionary::ExecutableFolder());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no full dictionary at " << path;
  const dictionary::SharedText text = dictionary::LoadSearchText(path);
  const std::string bytes = dictionary::ReadFileBytes(path);
  const std::string costs = dictionary::CommonnessFilePath(path);
  const std::shared_ptr<const RhymeIndex> full = RhymeIndex::Build(text, costs);
  struct Case {
    const char* key;
    MatchKind kind;
    int morae;
    bool ignore_nq;
    bool pairs;
  };
  const Case cases[] = {
      {"aaeN", MatchKind::Tail, 0, false, false},     {"oooo", MatchKind::Tail, 2, false, false},
      {"ooeN", MatchKind::Head, 2, false, false},     {"oQo", MatchKind::Exact, 0, true, false},
      {"aQaN", MatchKind::Tail, 1, true, false},      {"aiaoo", MatchKind::Tail, 0, false, true},
      {"oooooaaeN", MatchKind::Tail, 6, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QueryAnalysis query;
    query.key = c.key;
    RhymeOptions options;
    options.kind = c.kind;
    options.morae = c.morae;
    options.ignore_nq = c.ignore_nq;
    options.pairs = c.pairs;
    options.limit = 300;
    const RhymeAnswer expected = full->Search(query, options);
    const RhymeAnswer answer =
        RhymeIndex::BuildFor(text, costs, query, options)->Search(query, options);
    EXPECT_EQ(answer.total, expected.total);
    ASSERT_EQ(answer.results.size(), expected.results.size());
    for (std::size_t i = 0; i < answer.results.size(); ++i) {
      EXPECT_EQ(answer.results[i].reading, expected.results[i].reading) << i;
      EXPECT_EQ(answer.results[i].surfaces, expected.results[i].surfaces) << i;
      EXPECT_EQ(answer.results[i].cost, expected.results[i].cost) << i;
    }
  }
}

}  // namespace
}  // namespace tovanel::rhyme
