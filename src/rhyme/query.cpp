#include "rhyme/query.h"

#include "rhyme/morawalker.h"

#include "dictionary/datafolder.h"
#include "dictionary/encoding.h"
#include "dictionary/fileio.h"
#include "search/kana.h"

#include <mecab.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

namespace tovanel::rhyme {

namespace {

using dictionary::Utf16ToUtf8;
using dictionary::Utf8ToUtf16;

// Debian's UTF-8 build of NAIST-jdic; its CSV feature ends with reading and pronunciation.
constexpr const char* kNaistJdicFolder = "/var/lib/mecab/dic/naist-jdic";
constexpr std::size_t kReadingFeature = 7;
constexpr std::size_t kPronunciationFeature = 8;

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Half-width katakana as typed in some input modes, in code point order from ｦ (U+FF66) to
// ﾝ (U+FF9D), and their ordinary forms; ﾞ and ﾟ join the kana before them where it has a
// voiced form.
//   "ｶｰﾃﾝ" ⇒ "カーテン"   "ｶﾞｯﾂ" ⇒ "ガッツ"   "ﾎﾟｯﾌﾟ" ⇒ "ポップ"
constexpr std::u16string_view kFullWidthKana =
    u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメ"
    u"モヤユヨラリルレロワン";
static_assert(kFullWidthKana.size() == u'ﾝ' - u'ｦ' + 1);

// The voiced (ガ) or half-voiced (パ) form of a katakana; 0 where it has none.
char16_t Voiced(char16_t kana, bool half) {
  const bool h_row = kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0;
  if (half) return h_row ? static_cast<char16_t>(kana + 2) : 0;
  // カ..チ and ツ..ト each alternate with their voiced forms (ッ breaks the pattern).
  if ((kana >= u'カ' && kana <= u'チ' && (kana - u'カ') % 2 == 0) ||
      (kana >= u'ツ' && kana <= u'ト' && (kana - u'ツ') % 2 == 0) || h_row) {
    return static_cast<char16_t>(kana + 1);
  }
  return kana == u'ウ' ? u'ヴ' : 0;
}

// The key letter a key query's character stands for; 0 for ー, -1 for no key character.
// Letters count in either case, full-width (as an input method types them) or not.
int KeyLetter(char16_t c) {
  if (c >= u'Ａ' && c <= u'Ｚ') c = static_cast<char16_t>(c - u'Ａ' + u'A');
  if (c >= u'ａ' && c <= u'ｚ') c = static_cast<char16_t>(c - u'ａ' + u'a');
  if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  switch (c) {
    case u'a':
    case u'i':
    case u'u':
    case u'e':
    case u'o':
      return c;
    case u'n':
    case u'ん':
    case u'ン':
      return 'N';
    case u'q':
    case u'っ':
    case u'ッ':
      return 'Q';
    case u'ー':
      return 0;
    default:
      return -1;
  }
}

// The query as a message names it: quoted, or by its length when quoting it would bury the
// message ("the query of 10000 characters").
std::string Quoted(std::u16string_view text) {
  constexpr std::size_t kMostQuoted = 64;
  if (text.size() > kMostQuoted)
    return "the query of " + std::to_string(text.size()) + " characters";
  return "\"" + Utf16ToUtf8(text) + "\"";
}

// A ー that follows no vowel has nothing to lengthen: at the start, or after ン or ッ.
[[noreturn]] void ThrowLongMarkWithoutVowel(std::u16string_view text, bool at_start) {
  const std::string quoted = Quoted(text);
  if (at_start) {
    throw RhymeError(quoted + " begins with ー, which has no vowel before it to lengthen");
  }
  throw RhymeError("ー in " + quoted + " has no vowel before it to lengthen (ン and ッ have none)");
}

std::string ReadKey(std::u16string_view query) {
  std::string key;
  detail::KeySink sink(key);
  detail::MoraWalker walker(sink);
  for (const char16_t c : query) {
    const int letter = KeyLetter(c);
    if (letter != 0) {
      walker.Letter(c, static_cast<char>(letter));
    } else if (!walker.Long(c)) {
      ThrowLongMarkWithoutVowel(query, key.empty());
    }
  }
  return key;
}

struct ModelDeleter {
  void operator()(MeCab::Model* model) const { delete model; }
};
using Model = std::unique_ptr<MeCab::Model, ModelDeleter>;

// One MeCab model per dictionary folder for the whole run: loading it maps the dictionary,
// and a model may be shared by threads (each parse has its own tagger and lattice).
MeCab::Model& ModelFor(const std::string& folder) {
  static std::mutex mutex;
  static std::map<std::string, Model> models;
  const std::lock_guard lock(mutex);
  if (const auto found = models.find(folder); found != models.end()) return *found->second;

  std::string chosen = folder;
  if (chosen.empty() && std::filesystem::is_directory(kNaistJdicFolder)) chosen = kNaistJdicFolder;
  const std::string where = chosen.empty() ? "MeCab's default dictionary" : chosen;
  if (!chosen.empty() && !std::filesystem::is_regular_file(chosen + "/sys.dic")) {
    throw RhymeError("MeCab's dictionary is missing (no " + chosen +
                     "/sys.dic): Japanese text cannot be read, install mecab-naist-jdic; key "
                     "queries such as OUEん work without it");
  }
  // With a dictionary folder named, MeCab needs no configuration file of its own.
  const std::string arguments = chosen.empty() ? "" : "-r /dev/null -d " + chosen;
  Model model(MeCab::createModel(arguments.c_str()));
  if (!model) {
    throw RhymeError("MeCab cannot open " + where + " (" + MeCab::getLastError() +
                     "): Japanese text cannot be read, install mecab-naist-jdic; key queries "
                     "such as OUEん work without it");
  }
  const MeCab::DictionaryInfo* info = model->dictionary_info();
  const std::string charset = info != nullptr && info->charset != nullptr ? info->charset : "";
  if (charset != "utf-8" && charset != "utf8" && charset != "UTF-8" && charset != "UTF8") {
    throw RhymeError(where + " is in " + charset +
                     "; Japanese text needs MeCab's UTF-8 dictionary mecab-naist-jdic");
  }
  return *models.emplace(folder, std::move(model)).first->second;
}

std::vector<std::string_view> SplitFeature(std::string_view feature) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = feature.find(',');
    fields.push_back(feature.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    feature.remove_prefix(comma + 1);
  }
}

// Numerals with counters as they are said: MeCab reads 二人 as 二 ニ + 人 ニン and 一日 as イチ
// ニチ, where a song says フタリ and ツイタチ or イチニチ. Readings as spoken (ー for a long o).
struct SpokenCount {
  std::u16string_view surface;
  std::u16string_view spoken;
};
constexpr SpokenCount kSpokenCounts[] = {
    {u"一人", u"ヒトリ"}, {u"二人", u"フタリ"},   {u"四人", u"ヨニン"},   {u"一つ", u"ヒトツ"},
    {u"二つ", u"フタツ"}, {u"三つ", u"ミッツ"},   {u"四つ", u"ヨッツ"},   {u"五つ", u"イツツ"},
    {u"六つ", u"ムッツ"}, {u"七つ", u"ナナツ"},   {u"八つ", u"ヤッツ"},   {u"九つ", u"ココノツ"},
    {u"二日", u"フツカ"}, {u"三日", u"ミッカ"},   {u"四日", u"ヨッカ"},   {u"五日", u"イツカ"},
    {u"六日", u"ムイカ"}, {u"七日", u"ナノカ"},   {u"八日", u"ヨーカ"},   {u"九日", u"ココノカ"},
    {u"十日", u"トーカ"}, {u"二十日", u"ハツカ"}, {u"一日", u"イチニチ"},
};

// A single digit as its kanji (1 and １ as 一), so that 2人 reads as 二人 does.
std::u16string KanjiDigits(std::u16string_view text) {
  constexpr std::u16string_view kKanji = u"〇一二三四五六七八九";
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'0' && c <= u'9') c = kKanji[c - u'0'];
    if (c >= u'０' && c <= u'９') c = kKanji[c - u'０'];
  }
  return out;
}

// How a numeral with its counter is said, or null where the table has no such word; 一日 after
// a month (四月一日) is the first, ツイタチ.
const std::u16string_view* SpokenCountOf(std::u16string_view surface, bool after_month) {
  static constexpr std::u16string_view kFirstOfMonth = u"ツイタチ";
  const std::u16string kanji = KanjiDigits(surface);
  for (const SpokenCount& count : kSpokenCounts) {
    if (count.surface != kanji) continue;
    return after_month && kanji == u"一日" ? &kFirstOfMonth : &count.spoken;
  }
  return nullptr;
}

// `skip_soundless`: a token without a pronunciation is left out instead of an error.
// `last_class`, where given: the word class of the last token kept.
std::vector<Token> ReadTokens(std::u16string_view text, const std::string& folder,
                              const KnownReadings& known, bool skip_soundless = false,
                              WordClass* last_class = nullptr) {
  MeCab::Model& model = ModelFor(folder);
  const std::unique_ptr<MeCab::Tagger> tagger(model.createTagger());
  const std::unique_ptr<MeCab::Lattice> lattice(model.createLattice());
  if (!tagger || !lattice) throw RhymeError(std::string("MeCab failed: ") + MeCab::getLastError());
  const std::string sentence = Utf16ToUtf8(text);
  lattice->set_sentence(sentence.c_str(), sentence.size());
  if (!tagger->parse(lattice.get())) {
    throw RhymeError(std::string("MeCab cannot read the text: ") + lattice->what());
  }
  std::vector<Token> tokens;
  // Words MeCab split are joined again within runs of tokens next to one another.
  std::size_t run_start = 0;
  const auto end_run = [&] {
    if (tokens.size() - run_start < 2) {
      run_start = tokens.size();
      return;
    }
    std::vector<Token> run(std::make_move_iterator(tokens.begin() + run_start),
                           std::make_move_iterator(tokens.end()));
    tokens.resize(run_start);
    for (Token& token : JoinKnownWords(std::move(run), known)) tokens.push_back(std::move(token));
    run_start = tokens.size();
  };
  std::u16string last_surface;
  bool numeral_before = false;  // the token before is a numeral (名詞,数)
  for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    const std::string_view surface(node->surface, node->length);
    const std::vector<std::string_view> feature = SplitFeature(node->feature);
    // Punctuation and other symbols have no sound of their own in a lyric line.
    if (!feature.empty() && feature[0] == "記号") {
      end_run();
      numeral_before = false;
      continue;
    }
    Token token{Utf8ToUtf16(surface), {}};
    const std::string_view part = feature.empty() ? "" : feature[0];
    const std::string_view detail = feature.size() > 1 ? feature[1] : "";
    // A numeral with its counter (one token, or two in a row) as said, a word of its own: no
    // known word joins it to what comes after (一人で is ヒトリ デ).
    {
      const bool joined = numeral_before && !tokens.empty();
      const std::u16string whole = joined ? tokens.back().surface + token.surface : token.surface;
      const bool after_month = tokens.size() > (joined ? 1u : 0u) &&
                               tokens[tokens.size() - (joined ? 2 : 1)].surface.ends_with(u'月');
      if (const std::u16string_view* spoken = SpokenCountOf(whole, after_month)) {
        if (joined) tokens.pop_back();
        if (run_start > tokens.size()) run_start = tokens.size();
        end_run();
        tokens.push_back(Token{whole, std::u16string(*spoken), false});
        run_start = tokens.size();
        last_surface = whole;
        numeral_before = false;
        if (last_class != nullptr) *last_class = WordClass::kOther;
        continue;
      }
    }
    numeral_before = part == "名詞" && detail == "数";
    token.particle = part == "助詞";
    token.attached = token.particle || part == "助動詞" || detail == "非自立" || detail == "接尾";
    if (feature.size() > kPronunciationFeature) {
      token.pronunciation = Utf8ToUtf16(feature[kPronunciationFeature]);
    }
    // Kana that MeCab does not know (the ー of らーめん, a word half typed) sounds as written.
    if (!IsSoundText(token.pronunciation)) token.pronunciation = search::ToKatakana(token.surface);
    if (feature.size() > kReadingFeature) token.reading = Utf8ToUtf16(feature[kReadingFeature]);
    if (!IsSoundText(token.reading)) token.reading.clear();
    if (!IsSoundText(token.pronunciation)) {
      if (skip_soundless) {
        end_run();
        continue;
      }
      throw RhymeError("MeCab gives no pronunciation for \"" + std::string(surface) + "\"");
    }
    last_surface = token.surface;
    tokens.push_back(std::move(token));
    if (last_class != nullptr) {
      *last_class = part == "動詞"     ? WordClass::kVerb
                    : part == "形容詞" ? WordClass::kAdjective
                                       : WordClass::kOther;
    }
  }
  end_run();
  // A known word joined at the end is a noun or a phrase, no verb of MeCab's.
  if (last_class != nullptr && !tokens.empty() && tokens.back().surface != last_surface) {
    *last_class = WordClass::kOther;
  }
  return tokens;
}

}  // namespace

std::u16string OrdinaryKana(std::u16string_view text, std::vector<std::size_t>* origins) {
  std::u16string out;
  out.reserve(text.size());
  if (origins != nullptr) origins->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'ｦ' && c <= u'ﾝ') {
      out += kFullWidthKana[c - u'ｦ'];
    } else if (c == u'ﾞ' || c == u'ﾟ') {
      const char16_t voiced = out.empty() ? 0 : Voiced(out.back(), c == u'ﾟ');
      if (voiced != 0) {
        out.back() = voiced;
        continue;
      }
      out += c == u'ﾞ' ? u'゛' : u'゜';
    } else {
      out += c;
    }
    if (origins != nullptr) origins->push_back(i);
  }
  return out;
}

KnownReadings KnownReadings::Parse(std::string_view text) {
  KnownReadings known;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    std::u16string surface = Utf8ToUtf16(line.substr(0, tab));
    std::u16string reading = Utf8ToUtf16(line.substr(tab + 1));
    // Only a reading that sounds: a list of another kind, or a broken line, adds nothing.
    if (!IsSoundText(reading) || surface.find(u'\uFFFD') != std::u16string::npos) continue;
    known.m_readings.emplace(std::move(surface), std::move(reading));
  }
  return known;
}

const KnownReadings& KnownReadings::ForProcess() {
  static const KnownReadings known = [] {
    try {
      const std::string path = dictionary::FindDataFolders().data + "dic/readings.tsv";
      if (!std::filesystem::exists(path)) return KnownReadings();
      return Parse(dictionary::ReadFileBytes(path));
    } catch (const std::exception&) {
      // Without the list MeCab's readings stand, as they did before it.
      return KnownReadings();
    }
  }();
  return known;
}

const std::u16string* KnownReadings::Find(const std::u16string& surface) const {
  const auto found = m_readings.find(surface);
  return found == m_readings.end() ? nullptr : &found->second;
}

std::vector<Token> JoinKnownWords(std::vector<Token> tokens, const KnownReadings& known) {
  constexpr std::size_t kLongestRun = 4;
  if (known.Size() == 0 || tokens.size() < 2) return tokens;
  std::vector<Token> joined;
  joined.reserve(tokens.size());
  for (std::size_t at = 0; at < tokens.size();) {
    std::size_t taken = 1;
    for (std::size_t run = std::min(kLongestRun, tokens.size() - at); run >= 2; --run) {
      std::u16string surface;
      for (std::size_t i = at; i < at + run; ++i) surface += tokens[i].surface;
      if (const std::u16string* reading = known.Find(surface)) {
        joined.push_back(Token{std::move(surface), *reading, false, *reading, false});
        taken = run;
        break;
      }
    }
    if (taken == 1) joined.push_back(std::move(tokens[at]));
    at += taken;
  }
  return joined;
}

std::size_t LastWordStart(const std::vector<Token>& tokens) {
  std::size_t last = tokens.empty() ? 0 : tokens.size() - 1;
  while (last > 0 && tokens[last].attached) --last;
  return last;
}

bool IsKeyQuery(std::u16string_view query) {
  const std::u16string text = OrdinaryKana(Trimmed(query));
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (KeyLetter(c) < 0) return false;
  }
  return true;
}

QueryAnalysis AnalyseQuery(std::u16string_view query) { return AnalyseQuery(query, ""); }

QueryAnalysis AnalyseQuery(std::u16string_view query, const std::string& mecab_dictionary_folder,
                           SoundModel model, const KnownReadings* known) {
  const std::u16string text = OrdinaryKana(Trimmed(query));
  if (text.empty()) throw RhymeError("the query is empty");
  QueryAnalysis analysis;
  if (IsKeyQuery(text)) {
    analysis.key = ReadKey(text);
    return analysis;
  }
  analysis.tokens = ReadTokens(text, mecab_dictionary_folder,
                               known != nullptr ? *known : KnownReadings::ForProcess(), false,
                               &analysis.word_class);
  // Word by word: a long e is not formed across a word boundary (笑って + いたい is テ・イ), and
  // a token that begins with ー or a small kana (half-typed とーきょー) belongs to the one before.
  std::vector<std::u16string> words;
  for (const Token& token : analysis.tokens) {
    const char16_t first = token.pronunciation.empty() ? 0 : token.pronunciation.front();
    if (!words.empty() && (first == detail::kLongMark || detail::IsJoiningSmall(first))) {
      words.back() += token.pronunciation;
    } else {
      words.push_back(token.pronunciation);
    }
  }
  std::u16string sound;
  std::optional<std::vector<Mora>> morae = std::vector<Mora>();
  for (const std::u16string& word : words) {
    sound += word;
    std::optional<std::vector<Mora>> word_morae = SplitMorae(word, model);
    if (!word_morae) {
      morae.reset();
      break;
    }
    morae->insert(morae->end(), word_morae->begin(), word_morae->end());
  }
  // The pronunciations are sound texts: only a ー with no vowel before it leaves no morae.
  if (!morae && !sound.empty()) ThrowLongMarkWithoutVowel(text, sound.front() == u'ー');
  if (!morae || morae->empty()) {
    throw RhymeError(Quoted(text) + " has no mora to rhyme with");
  }
  analysis.morae = *std::move(morae);
  analysis.key = KeyOf(analysis.morae);
  std::u16string last_word;
  for (std::size_t i = LastWordStart(analysis.tokens); i < analysis.tokens.size(); ++i) {
    last_word += analysis.tokens[i].pronunciation;
  }
  if (const std::optional<std::vector<Mora>> last_morae = SplitMorae(last_word, model)) {
    analysis.last_word_morae = static_cast<int>(last_morae->size());
  }
  return analysis;
}

std::vector<Token> ReadSoundTokens(std::u16string_view text,
                                   const std::string& mecab_dictionary_folder) {
  if (Trimmed(text).empty()) return {};
  return ReadTokens(text, mecab_dictionary_folder, KnownReadings::ForProcess(), true);
}

std::u16string ReadSound(std::u16string_view text, const std::string& mecab_dictionary_folder) {
  const std::u16string ordinary = OrdinaryKana(Trimmed(text));
  std::u16string sound;
  if (!ordinary.empty()) {
    for (const Token& token :
         ReadTokens(ordinary, mecab_dictionary_folder, KnownReadings::ForProcess())) {
      sound += token.pronunciation;
    }
  }
  if (sound.empty()) throw RhymeError("\"" + Utf16ToUtf8(text) + "\" has no sound");
  return sound;
}

}  // namespace tovanel::rhyme
