// The order of rhymes and pairs on small dictionaries written for each case, with their
// commonness files: what the score puts first, what is left out, and the rules of costs and
// surfaces that a change of the ranking code could break without another test noticing.
#include "rhyme/ranking.h"

#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tovanel::rhyme {
namespace {

struct Entry {
  std::u16string_view line;  // "surface,pos,pos1,pos2,pos3,type,form,base,pronunciation,reading,"
  std::optional<long> cost = std::nullopt;
  std::optional<long> weight = std::nullopt;
};

// A dictionary file of these lines (Shift-JIS, CR LF) with its commonness file beside it.
class Dictionary {
 public:
  explicit Dictionary(const std::vector<Entry>& entries) {
    static std::atomic<int> count{0};
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) /
        ("tovanel-ranking-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::create_directories(folder);
    m_folder = folder;
    m_path = (folder / "dic.csv").string();
    std::vector<dictionary::CommonnessRecord> records;
    for (const Entry& entry : entries) {
      m_text += entry.line;
      m_text += u"\r\n";
      const std::u16string_view body = entry.line.substr(0, entry.line.size() - 1);
      records.push_back({body.substr(0, body.find(u',')), body.substr(body.rfind(u',') + 1),
                         entry.cost, entry.weight});
    }
    dictionary::WriteFile(m_path, dictionary::EncodeShiftJis(m_text));
    dictionary::WriteFile(dictionary::CommonnessFilePath(m_path),
                          dictionary::CommonnessBytes(records));
  }

  ~Dictionary() { std::filesystem::remove_all(m_folder); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  std::shared_ptr<const RhymeIndex> Index() const {
    return RhymeIndex::Build(std::make_shared<const std::u16string>(m_text),
                             dictionary::CommonnessFilePath(m_path));
  }
  // The index of one query read from the file's bytes (the command-line tool's way).
  std::shared_ptr<const RhymeIndex> IndexFor(const QueryAnalysis& query,
                                             const RhymeOptions& options) const {
    return RhymeIndex::BuildForShiftJis(dictionary::ReadFileBytes(m_path),
                                        dictionary::CommonnessFilePath(m_path), query, options);
  }

 private:
  std::filesystem::path m_folder;
  std::u16string m_text;
  std::string m_path;
};

QueryAnalysis Key(const char* key) { return AnalyseQuery(dictionary::Utf8ToUtf16(key)); }

// A query as MeCab would give it, without MeCab.
QueryAnalysis Text(std::u16string surface, std::u16string pronunciation) {
  QueryAnalysis query;
  query.morae = *SplitMorae(pronunciation);
  query.key = KeyOf(query.morae);
  query.tokens = {{std::move(surface), std::move(pronunciation)}};
  return query;
}

// "reading:surface、surface(score)" items joined by " | ".
std::string Spelled(const RhymeAnswer& answer, bool scores = false) {
  std::string out;
  for (const RhymeResult& result : answer.results) {
    if (!out.empty()) out += " | ";
    std::u16string item = result.reading + u':';
    for (std::size_t i = 0; i < result.surfaces.size(); ++i) {
      if (i > 0) item += u'、';
      item += result.surfaces[i];
    }
    out += dictionary::Utf16ToUtf8(item);
    if (scores) {
      // Appended piece by piece: gcc 12 at -O3 warns (-Wrestrict) on "(" + std::string&&.
      out += '(';
      out += std::to_string(result.score);
      out += ')';
    }
  }
  return out;
}

RhymeOptions Strict() {
  RhymeOptions options;
  options.strict = true;
  return options;
}

// Words that rhyme with 電車 (eNa) in several ways, with their weights.
const std::vector<Entry> kDensha = {
    {u"電車,名詞,一般,*,*,*,*,電車,デンシャ,デンシャ,", 3000, -250},
    {u"電話,名詞,一般,*,*,*,*,電話,デンワ,デンワ,", 3500, -263},
    {u"検査,名詞,一般,*,*,*,*,検査,ケンサ,ケンサ,", 3000, -600},  // common enough, less so
    {u"センター,名詞,一般,*,*,*,*,センター,センター,センター,", 2800, -300},
    {u"世話,名詞,一般,*,*,*,*,世話,セワ,セワ,", 3000, -300},              // ん passed over
    {u"連歌,名詞,一般,*,*,*,*,連歌,レンガ,レンガ,", 5000, std::nullopt},  // obscure full match
    {u"ＶＳ,名詞,一般,*,*,*,*,ＶＳ,ブイエス,ブイエス,", 2000, -100},      // symbols
    {u"８耐,名詞,一般,*,*,*,*,８耐,ハチタイ,ハチタイ,", 2000, -100},
    {u"船場,名詞,固有名詞,地域,*,*,*,船場,センバ,センバ,", 2000, -100},
    {u"葉,名詞,一般,*,*,*,*,葉,ハ,ハ,", 2000, -100},  // one mora: too little agreement
};

TEST(RhymeScoreOrder, CommonWordsFirstSoftMoraePassedOverTheQueryLeftOut) {
  const Dictionary dictionary(kDensha);
  const QueryAnalysis densha = Text(u"電車", u"デンシャ");
  // Three morae 60, consonants in tenths of a mora past them (0.7 agreeing, 0.4 alike) 5 a
  // mora, +14 all of the query in its length, the commonness (score.h): 電話 60 + 7 (デ ン) +
  // 14 + 60, 検査 60 + 5 (ン, サ ~ シャ) + 14 + 30, 連歌 60 + 5 (ン, レ ~ デ) + 14 − 30 (no
  // weight: an obscure word). Set last against last,
  // センター (ー against シャ, ン against タ) and 世話 (ワ against シャ, セ against ン) agree in
  // their last mora alone: no rhyme. 電車 itself, symbols, proper nouns and 葉 stay out.
  const RhymeAnswer answer = dictionary.Index()->Search(densha, RhymeOptions{});
  EXPECT_EQ(Spelled(answer, true), "でんわ:電話(141) | けんさ:検査(109) | れんが:連歌(49)");
  EXPECT_EQ(answer.total, 3u);
  EXPECT_EQ(
      Spelled(dictionary.IndexFor(densha, RhymeOptions{})->Search(densha, RhymeOptions{}), true),
      Spelled(answer, true));
  // Strict: the whole key, matching morae then commonness; the query still left out.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(densha, Strict()), true),
            "でんわ:電話(141) | けんさ:検査(109) | れんが:連歌(49)");
  // A key typed as letters is no word of its own: nothing is left out.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("eNa"), Strict())),
            "でんしゃ:電車 | でんわ:電話 | けんさ:検査 | れんが:連歌");
  // Proper nouns and symbols on request.
  RhymeOptions proper;
  proper.proper = true;
  proper.strict = true;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("eNa"), proper)),
            "せんば:船場 | でんしゃ:電車 | でんわ:電話 | けんさ:検査 | れんが:連歌");
}

TEST(RhymeScoreOrder, ConsonantsRhythmAndWordClassDecideAmongFullMatches) {
  // All as common; the cheaper come first where the score does not decide.
  const Dictionary dictionary({
      {u"男,名詞,一般,*,*,*,*,男,オトコ,オトコ,", 1000, -400},
      {u"高校,名詞,一般,*,*,*,*,高校,コーコー,コウコウ,", 500, -400},
      {u"子供,名詞,一般,*,*,*,*,子供,コドモ,コドモ,", 2000, -400},
      {u"所,名詞,一般,*,*,*,*,所,トコロ,トコロ,", 3000, -400},
  });
  // 所 agrees in ロ and コ, ロ the last, the last two in full, ト alike to コ (60 + 9 + 20 +
  // 10 + 14 + 50), 子供 in コ, ド alike to ロ (60 + 3 + 14 + 50); 男 in コ ~ ロ and ト ~ コ
  // alike (60 + 2 + 14 + 50); 高校 in one コ, a mora longer (60 + 3 − 4 + 50).
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Text(u"心", u"ココロ"), RhymeOptions{}), true),
            "ところ:所(163) | こども:子供(127) | おとこ:男(126) | こうこう:高校(109)");
  // A limited list reads the consonants of those that can reach it only, and is the same.
  RhymeOptions two;
  two.limit = 2;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Text(u"心", u"ココロ"), two), true),
            "ところ:所(163) | こども:子供(127)");
  // A key typed as letters has no consonants: cost decides among the same length.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("ooo"), RhymeOptions{}), true),
            "おとこ:男(124) | こども:子供(124) | ところ:所(124) | こうこう:高校(106)");

  // A verb query: verbs 10 up, other classes as their score says; a dependent word 10 down.
  const Dictionary verbs({
      {u"タイム,名詞,一般,*,*,*,*,タイム,タイム,タイム,", 1000, -400},
      {u"参る,動詞,自立,*,*,五段・ラ行,基本形,参る,マイル,マイル,", 5000, -600},
      {u"いる,動詞,非自立,*,*,一段,基本形,いる,イル,イル,", 100, -300},
  });
  QueryAnalysis hashiru = Text(u"走る", u"ハシル");
  hashiru.word_class = WordClass::kVerb;
  // 参る: 60 + 3 + 20 (ル, the last, whole) + 14 (whole) + 10 + 4 (a verb) + 36 (its lemma
  // raised to −540); タイム: 60 + 14 + 50 (ム is no ル); the dependent いる, two morae, no
  // class: 54 + 20 − 10 + 4 + 60, above タイム for its ル.
  EXPECT_EQ(Spelled(verbs.Index()->Search(hashiru, RhymeOptions{}), true),
            "まいる:参る(147) | いる:いる(128) | たいむ:タイム(124)");
  hashiru.word_class = WordClass::kOther;
  EXPECT_EQ(Spelled(verbs.Index()->Search(hashiru, RhymeOptions{}), true),
            "まいる:参る(137) | いる:いる(128) | たいむ:タイム(124)");
}

// An adjective query lifts adjectives, not verbs; a query of another class neither; and of
// two alike in all else the one of the query's mora count comes first.
TEST(RhymeScoreOrder, TheQuerysClassAndThenTheCloserMoraCountDecide) {
  const Dictionary dictionary({
      {u"クナイ,動詞,自立,*,*,五段・ワ行,基本形,クナイ,クナイ,クナイ,", 3000, -400},
      {u"スナイ,形容詞,自立,*,*,形容詞・アウオ段,基本形,スナイ,スナイ,スナイ,", 3000, -400},
      {u"ワクナイ,名詞,一般,*,*,*,*,ワクナイ,ワクナイ,ワクナイ,", 3000, -400},
      {u"プナイ,名詞,一般,*,*,*,*,プナイ,プナイ,プナイ,", 3000, -400},
  });
  QueryAnalysis setsunai = Text(u"切ない", u"セツナイ");
  setsunai.word_class = WordClass::kAdjective;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(setsunai, RhymeOptions{})),
            "すない:スナイ | くない:クナイ | わくない:ワクナイ | ぷない:プナイ");
  setsunai.word_class = WordClass::kVerb;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(setsunai, RhymeOptions{})),
            "くない:クナイ | すない:スナイ | わくない:ワクナイ | ぷない:プナイ");
  // No class: the verb and the adjective (+4 each) tie but for the collation; of the nouns,
  // alike in all else (ク and プ both near ツ), ワクナイ has the query's 4 morae.
  setsunai.word_class = WordClass::kOther;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(setsunai, RhymeOptions{})),
            "くない:クナイ | すない:スナイ | わくない:ワクナイ | ぷない:プナイ");
}

TEST(RhymeScoreOrder, NearConsonantsAndTheScoreBeforeRoundingDecideAmongOneScore) {
  const Dictionary dictionary({
      {u"理解,名詞,一般,*,*,*,*,理解,リカイ,リカイ,", 3000, -349},
      {u"機内,名詞,一般,*,*,*,*,機内,キナイ,キナイ,", 3000, -367},
      {u"議会,名詞,一般,*,*,*,*,議会,ギカイ,ギカイ,", 3000, -341},
  });
  // All 60 + 3 + 20 (the bare イ, the last) + 14 (whole): 機内 + 2 (ナ is alike to ラ) + 10
  // (ナイ in full) + 53.3, 議会 55.9, 理解 55.1; those two shown as 152, in the order of the
  // unrounded score.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Text(u"未来", u"ミライ"), RhymeOptions{}), true),
            "きない:機内(162) | ぎかい:議会(152) | りかい:理解(152)");
  // Strict keeps the order of weight.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Text(u"未来", u"ミライ"), Strict())),
            "ぎかい:議会 | りかい:理解 | きない:機内");
}

TEST(RhymeScoreOrder, ALineRhymesOnItsLastWord) {
  const Dictionary dictionary({
      {u"踊る,動詞,自立,*,*,五段・ラ行,基本形,踊る,オドル,オドル,", 5000, -300},
      {u"タイトル,名詞,一般,*,*,*,*,タイトル,タイトル,タイトル,", 3000, -300},
      {u"手内職,名詞,一般,*,*,*,*,手内職,テナイショク,テナイショク,", 5000, std::nullopt},
  });
  QueryAnalysis line = Text(u"眠れない夜", u"ネムレナイヨル");
  line.last_word_morae = 2;  // 夜
  // The morae of 夜 count 20, and their consonants, those before it nothing: 踊る 40 + 14 (ル)
  // + 20 (the last) + 60 + 4 (a verb), タイトル 40 + 14 + 20 + 60 though it agrees in 4 and in
  // イ, 手内職 40 − 30 in 5 (its ナ イ agree before 夜).
  EXPECT_EQ(Spelled(dictionary.Index()->Search(line, RhymeOptions{}), true),
            "おどる:踊る(138) | たいとる:タイトル(134) | てないしょく:手内職(10)");
  // Read as one word, agreement past three morae still counts 5 a mora.
  line.last_word_morae = 0;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(line, RhymeOptions{}), true),
            "たいとる:タイトル(152) | おどる:踊る(138) | てないしょく:手内職(47)");
}

// The ear's rules, each with the words it must put first and those it must put after: an
// everyday word agreeing in its last two morae in full before obscure words agreeing in all
// four; of two verbs as common, the last mora whole before ル; a rhyme in every mora before
// adjectives that agree in しい only, however common.
TEST(RhymeScoreOrder, TheSurvivorsTheEarPicksComeFirst) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    QueryAnalysis query;
    const char* first;  // its reading, in hiragana
  };
  QueryAnalysis kagayaku = Text(u"輝く", u"カガヤク");
  kagayaku.word_class = WordClass::kVerb;
  QueryAnalysis sabishii = Text(u"寂しい", u"サビシイ");
  sabishii.word_class = WordClass::kAdjective;
  const Case cases[] = {
      {"家族 for 約束",
       {
           {u"落飾,名詞,サ変接続,*,*,*,*,落飾,ラクショク,ラクショク,", 3790, -653},
           {u"学殖,名詞,一般,*,*,*,*,学殖,ガクショク,ガクショク,", 4971, -650},
           {u"閥族,名詞,一般,*,*,*,*,閥族,バツゾク,バツゾク,", 4975, -650},
           {u"逆賊,名詞,一般,*,*,*,*,逆賊,ギャクゾク,ギャクゾク,", 4975, -713},
           {u"拓殖,名詞,サ変接続,*,*,*,*,拓殖,タクショク,タクショク,", 3790, -638},
           {u"家族,名詞,一般,*,*,*,*,家族,カゾク,カゾク,", 3188, -345},
       },
       Text(u"約束", u"ヤクソク"),
       "かぞく"},
      {"瞬く for 輝く",
       {
           {u"高鳴る,動詞,自立,*,*,五段・ラ行,基本形,高鳴る,タカナル,タカナル,", 5470, -640},
           {u"賜る,動詞,自立,*,*,五段・ラ行,基本形,賜る,タマワル,タマワル,", 5470, -640},
           {u"瞬く,動詞,自立,*,*,五段・カ行イ音便,基本形,瞬く,マタタク,マタタク,", 5474, -640},
       },
       kagayaku,
       "またたく"},
      {"毎日 for 寂しい",
       {
           {u"優しい,形容詞,自立,*,*,形容詞・イ段,基本形,優しい,ヤサシイ,ヤサシイ,", 3000, -300},
           {u"悲しい,形容詞,自立,*,*,形容詞・イ段,基本形,悲しい,カナシイ,カナシイ,", 3000, -300},
           {u"正しい,形容詞,自立,*,*,形容詞・イ段,基本形,正しい,タダシイ,タダシイ,", 3000, -300},
           {u"新しい,形容詞,自立,*,*,形容詞・イ段,基本形,新しい,アタラシイ,アタラシイ,", 3000,
            -300},
           {u"毎日,名詞,副詞可能,*,*,*,*,毎日,マイニチ,マイニチ,", 3000, -345},
       },
       sabishii,
       "まいにち"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dictionary dictionary(c.entries);
    const RhymeAnswer answer = dictionary.Index()->Search(c.query, RhymeOptions{});
    // Every other word is listed, after the one the ear picks.
    ASSERT_EQ(answer.results.size(), c.entries.size()) << Spelled(answer, true);
    EXPECT_EQ(dictionary::Utf16ToUtf8(answer.results[0].reading), c.first) << Spelled(answer, true);
    // The same with a limit of one, where only the words that can reach it read their sounds.
    RhymeOptions one;
    one.limit = 1;
    const RhymeAnswer limited = dictionary.Index()->Search(c.query, one);
    ASSERT_EQ(limited.results.size(), 1u);
    EXPECT_EQ(dictionary::Utf16ToUtf8(limited.results[0].reading), c.first);
  }
}

TEST(RhymeScoreOrder, PartOfSpeechFieldsDecideNotTheWords) {
  const Dictionary dictionary({
      {u"記号,名詞,一般,*,*,*,*,記号,キゴー,キゴウ,", 3000, -300},
      {u"固有名詞,名詞,一般,*,*,*,*,固有名詞,コユーメーシ,コユウメイシ,", 3000, -500},
      {u"※,記号,一般,*,*,*,*,※,コメ,コメ,", 3000, -300},
  });
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("ioo"), Strict())), "きごう:記号");
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("ouueei"), Strict())), "こゆうめいし:固有名詞");
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("oe"), Strict())), "");
}

TEST(RhymeScoreOrder, SpellingVariantsMakeOneRowWhoseSurfacesGoByCommonness) {
  const Dictionary dictionary({
      // As NAIST-jdic has them: one pronunciation, readings spelled three ways.
      {u"ウィンドゥ,名詞,一般,*,*,*,*,ウィンドゥ,ウィンドー,ウィンドゥ,", 2800, -500},
      {u"ウィンドウ,名詞,一般,*,*,*,*,ウィンドウ,ウィンドー,ウィンドウ,", 2800, -357},
      {u"ウインドー,名詞,一般,*,*,*,*,ウインドー,ウインドー,ウインドー,", 2800, -561},
      {u"ウィンドー,名詞,一般,*,*,*,*,ウィンドー,ウィンドー,ウィンドー,", 2800, -400},
  });
  // ウインドー is another sound (ウ イ, not ウィ): a row of its own. The row shows the
  // reading of its most common line.
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("iNoo"), RhymeOptions{})),
            "うぃんどう:ウィンドウ、ウィンドー、ウィンドゥ | ういんどー:ウインドー");
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("iNoo"), Strict())),
            "うぃんどう:ウィンドウ | うぃんどー:ウィンドー | うぃんどぅ:ウィンドゥ | "
            "ういんどー:ウインドー");
}

// A key's lines that every query admits are kept apart from its proper nouns and forms, so
// that a plain query reads only the former; a query that admits the others reads them all in
// dictionary order: the row's reading is its first line's where the weights tie.
TEST(RhymeScoreOrder, ProperNounsAndFormsAreReadInDictionaryOrderAmongTheOthers) {
  const Dictionary dictionary({
      {u"ウィンドウ,名詞,固有名詞,一般,*,*,*,ウィンドウ,ウィンドー,ウィンドウ,", 2800, -400},
      {u"ウィンドー,名詞,一般,*,*,*,*,ウィンドー,ウィンドー,ウィンドー,", 2800, -400},
      {u"インドウ,動詞,自立,*,*,五段・ワ行促音便,連用形,インドウ,インドー,インドウ,", 2800, -400},
      {u"インドー,名詞,一般,*,*,*,*,インドー,インドー,インドー,", 2800, -400},
  });
  RhymeOptions proper;
  proper.proper = true;
  RhymeOptions forms;
  forms.forms = true;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("iNoo"), RhymeOptions{})),
            "いんどー:インドー | うぃんどー:ウィンドー");
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("iNoo"), proper)),
            "いんどー:インドー | うぃんどう:ウィンドウ、ウィンドー");
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("iNoo"), forms)),
            "いんどう:インドウ、インドー | うぃんどー:ウィンドー");
}

TEST(RhymeScoreOrder, ALimitThatCutsATieShowsTheTiesFirstInCollationOrder) {
  // Eight two-mora words tie on everything but the collation, their keys found among the
  // keys of weaker rhymes (a mora longer), all in the reverse of the collation's order: a
  // limit of 3 shows the first three by the collation, not the first three lines.
  const std::u16string_view words[] = {u"コカ", u"イキカ", u"ケカ", u"ウクカ", u"クカ", u"エケカ",
                                       u"キカ", u"オコカ", u"オカ", u"エカ",   u"ウカ", u"イカ"};
  std::vector<std::u16string> lines;
  for (const std::u16string_view word : words) {
    const std::u16string w(word);
    lines.push_back(w + u",名詞,一般,*,*,*,*," + w + u"," + w + u"," + w + u",");
  }
  std::vector<Entry> entries;
  for (const std::u16string& line : lines) entries.push_back({line, 3000});
  const Dictionary dictionary(entries);
  RhymeOptions options;
  options.limit = 3;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(Key("a"), options)),
            "いか:イカ | うか:ウカ | えか:エカ");
}

TEST(RhymeScoreOrder, CostsAndSurfacesOfAReading) {
  const Dictionary dictionary({
      {u"講演,名詞,一般,*,*,*,*,講演,コーエン,コウエン,", 9000},
      {u"公演,名詞,一般,*,*,*,*,公演,コーエン,コウエン,", 100},
      {u"後援,名詞,一般,*,*,*,*,後援,コーエン,コウエン,", 100},
      {u"送煙,名詞,一般,*,*,*,*,送煙,ソーエン,ソウエン,", 5000},
      // One surface and reading on two lines: each line's own cost counts, not the lowest of
      // the two (the proper noun's).
      {u"空,名詞,一般,*,*,*,*,空,ソラ,ソラ,", 5000},
      {u"空,名詞,固有名詞,人名,*,*,*,空,ソラ,ソラ,", 100},
      {u"虎,名詞,一般,*,*,*,*,虎,トラ,トラ,", 4000},
  });
  for (const auto& index : {dictionary.Index(), dictionary.IndexFor(Key("ooeN"), Strict())}) {
    // The reading's cost is the lowest of its lines (100, not 9000), so it comes before
    // 送煙's 5000; its surfaces cheapest first, ties in dictionary order.
    const RhymeAnswer answer = index->Search(Key("ooeN"), Strict());
    EXPECT_EQ(Spelled(answer), "こうえん:公演、後援、講演 | そうえん:送煙");
    ASSERT_EQ(answer.results.size(), 2u);
    EXPECT_EQ(answer.results[0].cost, 100);
  }
  for (const auto& index : {dictionary.Index(), dictionary.IndexFor(Key("oa"), Strict())}) {
    const RhymeAnswer answer = index->Search(Key("oa"), Strict());
    EXPECT_EQ(Spelled(answer), "とら:虎 | そら:空");
    ASSERT_EQ(answer.results.size(), 2u);
    EXPECT_EQ(answer.results[1].cost, 5000);
  }
}

// A phrase rhymes on its last word, so that word in any spelling (遠い, とおい) and its compounds
// (程遠い) are no rhyme of it, in every order, from either kind of index; the other words of
// the phrase (夢) are.
TEST(RhymeOwnWords, APhraseIsNoRhymeOfItsLastWordInAnySpellingOrCompound) {
  const Dictionary dictionary({
      {u"遠い,形容詞,自立,*,*,形容詞・アウオ段,基本形,遠い,トーイ,トオイ,", 3000, -300},
      {u"とおい,形容詞,自立,*,*,形容詞・アウオ段,基本形,とおい,トーイ,トオイ,", 3000, -500},
      {u"程遠い,形容詞,自立,*,*,形容詞・アウオ段,基本形,程遠い,ホドトーイ,ホドトオイ,", 3000, -500},
      {u"多い,形容詞,自立,*,*,形容詞・アウオ段,基本形,多い,オーイ,オオイ,", 3000, -300},
      {u"問い,名詞,一般,*,*,*,*,問い,トイ,トイ,", 3000, -400},
      {u"夢,名詞,一般,*,*,*,*,夢,ユメ,ユメ,", 3000, -300},
      {u"冬,名詞,一般,*,*,*,*,冬,フユ,フユ,", 3000, -300},
      {u"杖,名詞,一般,*,*,*,*,杖,ツエ,ツエ,", 3000, -350},
  });
  QueryAnalysis phrase;
  phrase.tokens = {
      {u"夢", u"ユメ"}, {u"は", u"ワ", true, u"ハ"}, {u"遠い", u"トーイ", false, u"トオイ"}};
  phrase.morae = *SplitMorae(u"ユメワトーイ");
  phrase.key = KeyOf(phrase.morae);
  phrase.last_word_morae = 3;
  RhymeOptions tail3 = Strict();
  tail3.morae = 3;
  for (const RhymeOptions& options : {RhymeOptions{}, tail3}) {
    for (const auto& index : {dictionary.Index(), dictionary.IndexFor(phrase, options)}) {
      const std::string shown = Spelled(index->Search(phrase, options));
      EXPECT_NE(shown.find("おおい:多い"), std::string::npos) << shown;
      for (const char* own : {"遠い", "とおい", "程遠い"})
        EXPECT_EQ(shown.find(own), std::string::npos) << own << " in " << shown;
    }
  }
  // As a word: its own word in either spelling, and not the word that only sounds near.
  QueryAnalysis word;
  word.tokens = {{u"遠い", u"トーイ", false, u"トオイ"}};
  word.morae = *SplitMorae(u"トーイ");
  word.key = KeyOf(word.morae);
  RhymeOptions exact;
  exact.kind = MatchKind::Exact;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(word, exact)), "おおい:多い");
}

// Words marked in the commonness file (vulgar, derogatory, sensitive) only on request, in
// every kind of match and order, from either kind of index; asked for, they rank
// by their weight without the mark.
TEST(RhymeOwnWords, MarkedWordsOnlyOnRequestInEveryMode) {
  const long marked = dictionary::kMarkedWeight;
  const Dictionary dictionary({
      {u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,", 3000, -300},
      {u"ザーメン,名詞,一般,*,*,*,*,ザーメン,ザーメン,ザーメン,", 3000, marked - 250},
      {u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,", 3000, -400},
      {u"ママ,名詞,一般,*,*,*,*,ママ,ママ,ママ,", 3000, -400},
      {u"ダダ,名詞,一般,*,*,*,*,ダダ,ダダ,ダダ,", 3000, marked - 300},
      {u"麺,名詞,一般,*,*,*,*,麺,メン,メン,", 3000, -400},
  });
  const QueryAnalysis query = Key("aaeN");
  RhymeOptions strict = Strict();
  RhymeOptions exact;
  exact.kind = MatchKind::Exact;
  RhymeOptions head;
  head.kind = MatchKind::Head;
  head.morae = 2;
  for (RhymeOptions options : {RhymeOptions{}, strict, exact, head}) {
    for (const bool vulgar : {false, true}) {
      options.vulgar = vulgar;
      for (const auto& index : {dictionary.Index(), dictionary.IndexFor(query, options)}) {
        const std::string shown = Spelled(index->Search(query, options));
        SCOPED_TRACE(shown);
        EXPECT_EQ(shown.find("ザーメン") != std::string::npos, vulgar);
        EXPECT_NE(shown.find("カーテン"), std::string::npos);
      }
    }
  }
  RhymeOptions vulgar;
  vulgar.vulgar = true;
  EXPECT_EQ(Spelled(dictionary.Index()->Search(query, vulgar)),
            "ざーめん:ザーメン | らーめん:ラーメン | かーてん:カーテン | めん:麺");
}

// Many lines read on two threads give the answer one thread gives: the halves' groups of one
// reading (spelled alike or only sounding alike) merge as if read in order, whatever line of
// which half has the best agreement, the highest weight or the lowest cost.
TEST(RhymeScoreOrder, TwoThreadsAnswerAsOne) {
  std::mt19937 random(11);
  const std::u16string_view syllables[] = {u"カ", u"サ", u"タ", u"ン", u"コウ", u"コー", u"ソ"};
  const std::u16string_view classes[] = {u"名詞,一般,*,*,*,*", u"名詞,固有名詞,人名,*,*,*",
                                         u"動詞,自立,*,*,五段,基本形",
                                         u"動詞,自立,*,*,五段,連用形"};
  std::vector<std::u16string> lines;
  std::vector<Entry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::u16string reading;
    for (std::size_t n = 2 + random() % 3; n > 0; --n) reading += syllables[random() % 7];
    // Built piece by piece: gcc 12 at -O3 warns (-Wrestrict) on u"..." + std::u16string&&.
    // Kanji only (a digit would make it a symbol); many lines share one.
    std::u16string surface = u"語";
    surface += static_cast<char16_t>(u'一' + random() % 300);
    std::u16string line = surface;
    line += u',';
    line += classes[random() % 4];
    line += u',';
    line += surface;
    line += u',';
    line += reading;
    line += u',';
    line += reading;
    line += u',';
    lines.push_back(std::move(line));
  }
  for (const std::u16string& line : lines) {
    const auto value = [&](long spread) -> std::optional<long> {
      if (random() % 4 == 0) return std::nullopt;
      return static_cast<long>(random() % spread);
    };
    const std::optional<long> weight = value(300);
    entries.push_back({line, value(5000), weight ? std::optional<long>(-*weight) : weight});
  }
  const Dictionary dictionary(entries);
  const std::shared_ptr<const RhymeIndex> index = dictionary.Index();
  RhymeOptions head;
  head.kind = MatchKind::Head;
  RhymeOptions all;
  all.limit = 0;
  all.proper = true;
  all.forms = true;
  RhymeOptions ranged;
  ranged.min_morae = 3;
  ranged.max_morae = 5;
  for (const auto& [key, options] :
       std::vector<std::pair<const char*, RhymeOptions>>{{"aa", RhymeOptions{}},
                                                         {"oaN", all},
                                                         {"ooa", head},
                                                         {"aoo", Strict()},
                                                         {"aN", ranged}}) {
    const auto both_ways = [&] {
      std::string out;
      for (const std::size_t from : {std::size_t{1}, std::size_t{1} << 30}) {
        detail::g_two_threads_from = from;
        const RhymeAnswer answer = index->Search(Key(key), options);
        out += Spelled(answer, true);
        for (const RhymeResult& result : answer.results) {
          out += ' ';
          out += std::to_string(result.matching);
          out += result.cost ? std::to_string(*result.cost) : std::string("-");
        }
        out += " total ";
        out += std::to_string(answer.total);
        out += '\n';
      }
      detail::g_two_threads_from = 8192;
      return out;
    };
    const std::string out = both_ways();
    const std::size_t half = out.find('\n') + 1;
    EXPECT_EQ(out.substr(0, half), out.substr(half)) << key;
    EXPECT_GT(half, 200u) << key;  // answers of many rows
  }
}

}  // namespace
}  // namespace tovanel::rhyme
