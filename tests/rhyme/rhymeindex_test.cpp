#include "rhyme/rhymeindex.h"

#include "rhyme/phrases.h"

#include "dictionary/dictionarystore.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"
#include "dictionary/stringlist.h"
#include "dictionary/worker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <new>
#include <thread>

namespace tovanel::rhyme {
namespace {

namespace fs = std::filesystem;

const fs::path kData = TOVANEL_TEST_DATA;
const std::string kFixture = (kData / "rhymeindex_sjis.csv").string();

std::shared_ptr<const RhymeIndex> FixtureIndex(bool with_costs = true) {
  return RhymeIndex::Build(dictionary::LoadSearchText(kFixture),
                           with_costs ? dictionary::CommonnessFilePath(kFixture) : "");
}

QueryAnalysis Key(const char* key) { return AnalyseQuery(dictionary::Utf8ToUtf16(key)); }

// The results as "reading:surface、surface" items joined by " | ", for one comparison per case.
std::string Spelled(const RhymeAnswer& answer) {
  std::u16string out;
  for (const RhymeResult& result : answer.results) {
    if (!out.empty()) out += u" | ";
    out += result.reading + u':';
    for (std::size_t i = 0; i < result.surfaces.size(); ++i) {
      if (i > 0) out += u'、';
      out += result.surfaces[i];
    }
  }
  return dictionary::Utf16ToUtf8(out);
}

// The order these cases pin down is the strict one: matching morae, then commonness.
RhymeOptions Options(MatchKind kind, int morae = 0) {
  RhymeOptions options;
  options.kind = kind;
  options.morae = morae;
  options.strict = true;
  return options;
}

struct SearchCase {
  const char* name;
  const char* key;
  RhymeOptions options;
  const char* results;
};

TEST(RhymeIndex, MatchesFiltersAndOrders) {
  RhymeOptions tail_2_four_morae = Options(MatchKind::Tail, 2);
  tail_2_four_morae.min_morae = tail_2_four_morae.max_morae = 4;
  RhymeOptions exact_proper = Options(MatchKind::Exact);
  exact_proper.proper = true;
  RhymeOptions exact_forms = Options(MatchKind::Exact);
  exact_forms.forms = true;
  RhymeOptions exact_ignore_nq = Options(MatchKind::Exact);
  exact_ignore_nq.ignore_nq = true;
  RhymeOptions tail_ignore_nq = Options(MatchKind::Tail);
  tail_ignore_nq.ignore_nq = true;
  RhymeOptions limited = Options(MatchKind::Tail, 2);
  limited.limit = 3;
  RhymeOptions from_three = Options(MatchKind::Head, 2);
  from_three.min_morae = 3;
  const SearchCase cases[] = {
      // The whole key at the end; same cost order whatever the reading; 素麺 and そうめん are
      // one reading, the commoner surface first.
      {"tail", "ooeN", Options(MatchKind::Tail),
       "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん | おうてん:横転"},
      // More matching morae first; then cost; カーテン and 早合点 cost the same, and カーテン's
      // 4 morae are closer to the query's 4.
      {"tail 2", "ooeN", Options(MatchKind::Tail, 2),
       "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん | おうてん:横転 | "
       "かーてん:カーテン | はやがてん:早合点 | らーめん:ラーメン | めん:面、麺"},
      // Head: こごえる shares 3 leading morae, the oo- words 2; 工場 has no cost and comes last
      // among them; 東映 (proper) and 凍え (a conjugated form) stay out.
      {"head 2", "ooeN", Options(MatchKind::Head, 2),
       "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん | おうてん:横転 | "
       "こごえる:凍える | こうこう:高校 | こうぎょう:工業 | そと:外 | こうじょう:工場"},
      {"head 2, at least 3 morae", "ooeN", from_three,
       "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん | おうてん:横転 | "
       "こごえる:凍える | こうこう:高校 | こうぎょう:工業 | こうじょう:工場"},
      {"exact", "oooo", Options(MatchKind::Exact),
       "こうこう:高校 | こうぎょう:工業 | こうじょう:工場"},
      {"exact with proper nouns", "oooo", exact_proper,
       "こうこう:高校 | こうぎょう:工業 | とうきょう:東京 | こうじょう:工場"},
      {"exact, conjugated forms left out", "ooe", Options(MatchKind::Exact), ""},
      {"exact with conjugated forms", "ooe", exact_forms, "こごえ:凍え"},
      {"mora range", "ooeN", tail_2_four_morae,
       "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん | おうてん:横転 | "
       "かーてん:カーテン | らーめん:ラーメン"},
      // N and Q count for nothing on either side: ちょっと (oQo) rhymes with 外 (oo).
      {"ignore N and Q", "oo", exact_ignore_nq, "ちょっと:ちょっと | そと:外"},
      {"ignore N and Q, tail", "oQo", tail_ignore_nq,
       "ちょっと:ちょっと | こうこう:高校 | こうぎょう:工業 | さとう:砂糖 | そと:外 | "
       "こうじょう:工場"},
      {"N and Q count", "oo", Options(MatchKind::Exact), "そと:外"},
      // Same cost and mora count: the collation puts あい before かい, though 貝 comes first in
      // the dictionary. The symbol Φ (ファイ) is no common word.
      {"collation decides ties", "ai", Options(MatchKind::Exact), "あい:愛 | かい:貝"},
      {"symbols come in with proper nouns", "ai", exact_proper, "ふぁい:Φ | あい:愛 | かい:貝"},
      // The sound comes from the reading where the pronunciation is "*" or missing.
      {"reading when no pronunciation", "ao", Options(MatchKind::Exact), "なぞ:謎"},
      {"line of another shape", "iaN", Options(MatchKind::Exact), "みかん:みかん"},
      {"limit", "ooeN", limited, "しょうねん:少年 | こうえん:公園 | そうめん:素麺、そうめん"},
  };
  const std::shared_ptr<const RhymeIndex> index = FixtureIndex();
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RhymeAnswer answer = index->Search(Key(c.key), c.options);
    EXPECT_EQ(Spelled(answer), c.results);
    // The index of one query's lines answers that query alike.
    const std::shared_ptr<const RhymeIndex> one_query =
        RhymeIndex::BuildFor(dictionary::LoadSearchText(kFixture),
                             dictionary::CommonnessFilePath(kFixture), Key(c.key), c.options);
    const RhymeAnswer one_query_answer = one_query->Search(Key(c.key), c.options);
    EXPECT_EQ(Spelled(one_query_answer), c.results);
    EXPECT_EQ(one_query_answer.total, answer.total);
    EXPECT_EQ(one_query->SoundLineCount(), index->SoundLineCount());
    // And so does the one read from the file's bytes.
    const std::shared_ptr<const RhymeIndex> from_bytes = RhymeIndex::BuildForShiftJis(
        dictionary::ReadFileBytes(kFixture), dictionary::CommonnessFilePath(kFixture), Key(c.key),
        c.options);
    const RhymeAnswer from_bytes_answer = from_bytes->Search(Key(c.key), c.options);
    EXPECT_EQ(Spelled(from_bytes_answer), c.results);
    EXPECT_EQ(from_bytes_answer.total, answer.total);
    EXPECT_EQ(from_bytes->SoundLineCount(), index->SoundLineCount());
  }
}

TEST(RhymeIndex, FromBytesSplitsLinesAsTheStoreDoes) {
  // LF, a lone CR, CR LF, no final line break; a zero byte ends the text; a pronunciation
  // of katakana whose ー has no vowel before it gives no sound (no fall back to the reading).
  const std::string bytes =
      dictionary::EncodeShiftJis(
          u"少年,名詞,一般,*,*,*,*,少年,ショーネン,ショウネン,\n"
          u"公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,\r"
          u"変,名詞,一般,*,*,*,*,変,ーエン,コウエン,\r\n"
          u"横転,名詞,サ変接続,*,*,*,*,横転,オーテン,オウテン,\r\n"
          u"麺,名詞,一般,*,*,*,*,麺,メン,メン,") +
      std::string("\0", 1) +
      dictionary::EncodeShiftJis(u"\r\n素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\n");
  RhymeOptions options = Options(MatchKind::Tail, 1);
  const std::shared_ptr<const RhymeIndex> index =
      RhymeIndex::BuildForShiftJis(bytes, "", Key("eN"), options);
  EXPECT_EQ(Spelled(index->Search(Key("eN"), options)),
            "めん:麺 | おうてん:横転 | こうえん:公園 | しょうねん:少年");
  EXPECT_EQ(index->SoundLineCount(), 4u);
}

TEST(RhymeIndex, ReportsKeysCountsCostsAndTotalBeforeTheLimit) {
  const std::shared_ptr<const RhymeIndex> index = FixtureIndex();
  EXPECT_EQ(index->SoundLineCount(), 26u);   // all but ＡＢＣ
  EXPECT_EQ(index->CostedLineCount(), 25u);  // all but 工場
  RhymeOptions options = Options(MatchKind::Tail, 2);
  options.limit = 2;
  const RhymeAnswer answer = index->Search(Key("ooeN"), options);
  EXPECT_EQ(answer.total, 8u);
  ASSERT_EQ(answer.results.size(), 2u);
  const RhymeResult& first = answer.results[0];
  EXPECT_EQ(first.reading, u"しょうねん");
  EXPECT_EQ(first.key, "ooeN");
  EXPECT_EQ(first.mora_count, 4);
  EXPECT_EQ(first.matching, 4);
  EXPECT_EQ(first.cost, 2000);
  // Costs found by surface and reading once the records are out of step (after 工場).
  const RhymeAnswer tail = index->Search(Key("aaeN"), Options(MatchKind::Exact));
  ASSERT_EQ(tail.results.size(), 2u);
  EXPECT_EQ(tail.results[0].cost, 2810);
  EXPECT_EQ(tail.results[1].cost, 2834);
  const RhymeAnswer unknown = index->Search(Key("oooo"), Options(MatchKind::Exact));
  EXPECT_EQ(unknown.results.back().cost, std::nullopt);
}

TEST(RhymeIndex, WithoutCostsOrdersByMoraCountThenCollation) {
  const std::shared_ptr<const RhymeIndex> index = FixtureIndex(false);
  EXPECT_EQ(index->CostedLineCount(), 0u);
  EXPECT_EQ(Spelled(index->Search(Key("ooeN"), Options(MatchKind::Tail, 2))),
            "おうてん:横転 | こうえん:公園 | しょうねん:少年 | そうめん:素麺、そうめん | "
            "かーてん:カーテン | らーめん:ラーメン | はやがてん:早合点 | めん:麺、面");
}

TEST(RhymeIndex, PairsAreNoWordsGluedTogether) {
  const std::shared_ptr<const RhymeIndex> index = FixtureIndex();
  RhymeOptions options;
  options.pairs = true;
  // aiaoo = ai + aoo (貝 or 愛 + 砂糖) or aia + oo (明日 + 外): two nouns side by side, and one
  // kanji alone, are no phrase, without a phrase list as with one.
  for (const PhraseTable& phrases :
       {PhraseTable(), PhraseTable::Parse("明日\t\t外\t-300\tアシタ\tソト\n")}) {
    const RhymeAnswer answer = index->Search(Key("aiaoo"), options, phrases);
    EXPECT_EQ(Spelled(answer), "");
    EXPECT_EQ(answer.total, 0u);
  }
  // Each word needs 2 morae: a 3-mora key has no pair.
  EXPECT_EQ(index->Search(Key("aoo"), RhymeOptions{.pairs = true}).total, 0u);
}

TEST(RhymeIndex, RejectsContradictoryOptions) {
  const std::shared_ptr<const RhymeIndex> index = FixtureIndex();
  const auto fails = [&](const QueryAnalysis& query, const RhymeOptions& options) {
    EXPECT_THROW(index->Search(query, options), RhymeError);
  };
  fails(Key("ooeN"), Options(MatchKind::Tail, 5));  // tail longer than the query
  fails(Key("ooeN"), Options(MatchKind::Head, 5));
  RhymeOptions upside_down;
  upside_down.min_morae = 5;
  upside_down.max_morae = 3;
  fails(Key("ooeN"), upside_down);
  RhymeOptions ignore_nq;
  ignore_nq.ignore_nq = true;
  fails(Key("NQ"), ignore_nq);             // nothing left to rhyme with
  fails(QueryAnalysis{}, RhymeOptions{});  // no key at all
  // An index of one query keeps no line for invalid options, and still says what is wrong.
  const std::shared_ptr<const RhymeIndex> one_query = RhymeIndex::BuildFor(
      dictionary::LoadSearchText(kFixture), "", Key("ooeN"), Options(MatchKind::Tail, 5));
  try {
    one_query->Search(Key("ooeN"), Options(MatchKind::Tail, 5));
    FAIL() << "no error";
  } catch (const RhymeError& error) {
    EXPECT_NE(std::string(error.what()).find("longer than the query"), std::string::npos);
  }
}

TEST(RhymeIndex, DictionaryWithoutSoundsIsAnError) {
  const auto text = std::make_shared<const std::u16string>(
      u"ＡＢＣ,名詞,一般,*,*,*,*,ＡＢＣ,ＡＢＣ,ＡＢＣ,\r\nx,y,\r\n");
  const std::shared_ptr<const RhymeIndex> index = RhymeIndex::Build(text, "");
  EXPECT_EQ(index->SoundLineCount(), 0u);
  try {
    index->Search(Key("a"), RhymeOptions{});
    FAIL() << "no error";
  } catch (const RhymeError& error) {
    EXPECT_NE(std::string(error.what()).find("no line of the dictionary has a sound"),
              std::string::npos);
  }
  EXPECT_EQ(RhymeIndex::Build(std::make_shared<const std::u16string>(), "")->SoundLineCount(), 0u);
}

// A failing allocation on any of the build's threads reaches the caller as an error.
TEST(RhymeIndex, AFailingWorkerReachesTheCaller) {
  const dictionary::SharedText text = dictionary::LoadSearchText(kFixture);
  const std::string bytes = dictionary::ReadFileBytes(kFixture);
  dictionary::SetWorkerStartHook([] { throw std::bad_alloc(); });
  EXPECT_THROW(RhymeIndex::Build(text, dictionary::CommonnessFilePath(kFixture)), std::bad_alloc);
  EXPECT_THROW(RhymeIndex::BuildForShiftJis(bytes, "", Key("eN"), RhymeOptions{}), std::bad_alloc);
  dictionary::SetWorkerStartHook(nullptr);
  EXPECT_GT(RhymeIndex::Build(text, "")->SoundLineCount(), 0u);
}

// 150,000 lines over 30,000 sounds (the dictionary has 50,000 keys): a build long
// enough to stop in each of its phases.
std::shared_ptr<const std::u16string> ManySoundsText() {
  const std::u16string_view letters = u"アイウエオカキクケコサシスセソタチツテトナニヌネノンッー";
  std::vector<std::u16string> sounds;
  std::uint32_t state = 12345;
  for (int s = 0; s < 30000; ++s) {
    std::u16string sound;
    const int length = 2 + s % 9;
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      sound += letters[(state >> 16) % (i == 0 ? 25 : letters.size())];
    }
    sounds.push_back(std::move(sound));
  }
  std::u16string text;
  for (std::size_t line = 0; line < 150000; ++line) {
    const std::u16string& sound = sounds[line * 7919 % sounds.size()];
    text += u"語,名詞,一般,*,*,*,*,語," + sound + u"," + sound + u",\r\n";
  }
  return std::make_shared<const std::u16string>(std::move(text));
}

// CPU time a thread has used, in milliseconds.
double CpuMilliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The work a build may still do once asked to stop. The sanitizers make every step, and
// freeing the half-built tables most, many times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kMostWorkAfterStop = 500;
#else
constexpr double kMostWorkAfterStop = 50;
#endif

// A build asked to stop gives up at once, in whichever phase it is: the window's close and a
// new dictionary wait for it. Measured as the work the building thread still does after the
// request (its CPU time), which a busy machine does not stretch, and as wall time.
TEST(RhymeIndex, StoppedBuildGivesUpPromptly) {
  using Clock = std::chrono::steady_clock;
  const std::shared_ptr<const std::u16string> text = ManySoundsText();
  const Clock::time_point start = Clock::now();
  ASSERT_NE(RhymeIndex::Build(text, "", std::stop_token{}), nullptr);
  const Clock::duration whole = Clock::now() - start;
  double most_work = 0;
  Clock::duration slowest{};
  int stopped = 0;
  for (int sixth = 0; sixth < 6; ++sixth) {
    std::stop_source stop;
    std::shared_ptr<const RhymeIndex> index;
    Clock::time_point ended;
    double cpu_at_end = 0;
    std::jthread build([&] {
      index = RhymeIndex::Build(text, "", stop.get_token());
      cpu_at_end = CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
      ended = Clock::now();
    });
    clockid_t build_clock{};
    ASSERT_EQ(pthread_getcpuclockid(build.native_handle(), &build_clock), 0);
    std::this_thread::sleep_for(whole * sixth / 6);
    const double cpu_asked = CpuMilliseconds(build_clock);
    const Clock::time_point asked = Clock::now();
    stop.request_stop();
    build.join();
    if (index != nullptr) continue;  // done before it was asked
    ++stopped;
    most_work = std::max(most_work, cpu_at_end - cpu_asked);
    slowest = std::max(slowest, ended - asked);
  }
  std::cout << "whole build " << std::chrono::duration<double, std::milli>(whole).count() << " ms; "
            << stopped << " builds stopped; after the stop at most " << most_work << " ms of work, "
            << std::chrono::duration<double, std::milli>(slowest).count() << " ms of wall time\n";
  EXPECT_GE(stopped, 3);
  EXPECT_LT(most_work, kMostWorkAfterStop);
}

}  // namespace
}  // namespace tovanel::rhyme
