#include "rhyme/verse.h"

#include "rhyme/romaji.h"

#include "search/kana.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tovanel::rhyme {

namespace {

// Stops are looked at once in this many steps of a loop: often enough to stop at once, rarely
// enough to cost nothing.
constexpr std::size_t kStopEvery = 4096;

char LetterNumber(std::size_t n) {
  if (n < 26) return static_cast<char>('A' + n);
  if (n < 52) return static_cast<char>('a' + (n - 26));
  return '?';
}

bool IsLatin(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'Ａ' && c <= u'Ｚ') ||
         (c >= u'ａ' && c <= u'ｚ');
}

bool IsBreak(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'、' || c == u'。' || c == u',' ||
         c == u'.' || c == u'!' || c == u'?' || c == u'！' || c == u'？';
}

// Where MeCab reads a line in pieces: runs of Latin letters apart (read as nothing) and the
// rest in pieces of at most kReadPieceLength, cut after a space or a symbol where one is in
// the piece's second half.
struct Piece {
  std::size_t begin;
  std::size_t end;
  bool latin;
};

std::vector<Piece> Pieces(std::u16string_view text) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool latin = IsLatin(text[at]);
    std::size_t end = at + 1;
    while (end < text.size() && IsLatin(text[end]) == latin && end - at < kReadPieceLength) ++end;
    if (!latin && end - at == kReadPieceLength && end < text.size()) {
      for (std::size_t cut = end; cut > at + kReadPieceLength / 2; --cut) {
        if (IsBreak(text[cut - 1])) {
          end = cut;
          break;
        }
      }
    }
    if (latin || pieces.empty() || pieces.back().latin ||
        pieces.back().end - pieces.back().begin + (end - at) > kReadPieceLength) {
      pieces.push_back({at, end, latin});
    } else {
      pieces.back().end = end;
    }
    at = end;
  }
  return pieces;
}

// The consonant letters of a katakana, "" for a vowel, from ァ (U+30A1) on.
constexpr std::string_view kConsonants[] = {
    "",  "",  "",  "",  "",  "",  "",  "",  "",  "",                            // ァ..オ
    "k", "g", "k", "g", "k", "g", "k", "g", "k", "g",                           // カ..ゴ
    "s", "z", "s", "z", "s", "z", "s", "z", "s", "z",                           // サ..ゾ
    "t", "d", "t", "d", "Q", "t", "d", "t", "d", "t", "d",                      // タ..ド
    "n", "n", "n", "n", "n",                                                    // ナ..ノ
    "h", "b", "p", "h", "b", "p", "h", "b", "p", "h", "b", "p", "h", "b", "p",  // ハ..ポ
    "m", "m", "m", "m", "m",                                                    // マ..モ
    "y", "y", "y", "y", "y", "y",                                               // ャ..ヨ
    "r", "r", "r", "r", "r",                                                    // ラ..ロ
    "w", "w", "w", "w", "",  "N", "v", "k", "k", "v", "v", "v", "v"};           // ヮ..ヺ
static_assert(std::size(kConsonants) == u'ヺ' - u'ァ' + 1);

// A place inside a line that may rhyme: morae [first, end) of a line read first here.
struct Candidate {
  std::uint32_t line;
  std::uint32_t first;
  std::uint32_t end;
};

std::u16string_view TextOf(const LineSound& line, std::size_t first, std::size_t end) {
  const TextSpan span = SpanOfMorae(line, first, end);
  return std::u16string_view(line.text).substr(span.begin, span.end - span.begin);
}

// The word-aligned places of a line: from a token that starts a word to the end of one that
// ends a word, no particle in them, nothing written between their tokens, 3 to
// kLongestInternalMorae morae.
void AddCandidates(const LineSound& line, std::uint32_t index, std::vector<Candidate>& out) {
  const std::size_t tokens = line.tokens.size();
  const auto start_of = [&](std::size_t t) { return t == 0 ? 0 : line.word_ends[t - 1]; };
  for (std::size_t t = 0; t < tokens; ++t) {
    if (line.tokens[t].attached) continue;
    const std::size_t first = start_of(t);
    for (std::size_t u = t; u < tokens; ++u) {
      const Token& token = line.tokens[u];
      if (token.particle) break;
      if (u > t && line.spans[start_of(u)].begin != line.spans[start_of(u) - 1].end) break;
      const std::size_t end = line.word_ends[u];
      if (end - first > kLongestInternalMorae) break;
      // A word ends where what follows starts a word of its own or is a particle.
      const bool word_end =
          u + 1 == tokens || !line.tokens[u + 1].attached || line.tokens[u + 1].particle;
      if (word_end && end - first >= static_cast<std::size_t>(kInternalRhymeMorae))
        out.push_back({index, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end)});
    }
  }
}

struct ViewHash {
  std::size_t operator()(std::u16string_view v) const {
    return std::hash<std::u16string_view>{}(v);
  }
};

// A group of candidates with one key, and how strong a rhyme it makes.
struct InternalChoice {
  std::vector<Candidate> places;
  std::size_t morae = 0;
  std::size_t words = 0;  // different words written
};

// True when two places written differently have the same consonant at one mora.
bool ConsonantAgrees(const std::vector<std::shared_ptr<const LineSound>>& lines,
                     const std::vector<Candidate>& places, std::size_t morae) {
  for (std::size_t at = 0; at < morae; ++at) {
    std::unordered_map<std::string, std::u16string_view> first_with;
    for (const Candidate& c : places) {
      const LineSound& line = *lines[c.line];
      std::string consonant = ConsonantOf(line.morae[c.first + at]);
      if (consonant.empty()) continue;
      const std::u16string_view text = TextOf(line, c.first, c.end);
      const auto [found, added] = first_with.emplace(std::move(consonant), text);
      if (!added && found->second != text) return true;
    }
  }
  return false;
}

// How many different words the places are written with.
std::size_t Words(const std::vector<std::shared_ptr<const LineSound>>& lines,
                  const std::vector<Candidate>& places) {
  std::unordered_set<std::u16string_view, ViewHash> words;
  for (const Candidate& c : places) words.insert(TextOf(*lines[c.line], c.first, c.end));
  return words.size();
}

bool AnyInside(const std::vector<std::shared_ptr<const LineSound>>& lines,
               const std::vector<Candidate>& places) {
  return std::any_of(places.begin(), places.end(),
                     [&](const Candidate& c) { return c.end != lines[c.line]->morae.size(); });
}

// The strongest internal rhymes of the lines read first here (`fresh`), at most `most`.
std::optional<std::vector<RhymeGroup>> InternalGroups(
    const std::vector<std::shared_ptr<const LineSound>>& lines,
    const std::vector<std::uint32_t>& fresh, std::size_t most, const std::stop_token& stop) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (i % kStopEvery == 0 && stop.stop_requested()) return std::nullopt;
    AddCandidates(*lines[fresh[i]], fresh[i], candidates);
  }
  std::unordered_map<std::string_view, std::vector<Candidate>> by_key;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i % kStopEvery == 0 && stop.stop_requested()) return std::nullopt;
    const Candidate& c = candidates[i];
    by_key[std::string_view(lines[c.line]->key).substr(c.first, c.end - c.first)].push_back(c);
  }
  std::vector<InternalChoice> choices;
  std::size_t looked = 0;
  for (auto& [key, places] : by_key) {
    if (++looked % kStopEvery == 0 && stop.stop_requested()) return std::nullopt;
    if (places.size() < 2) continue;
    InternalChoice choice{std::move(places), key.size(), 0};
    choice.words = Words(lines, choice.places);
    if (choice.words < 2 || !AnyInside(lines, choice.places) ||
        !ConsonantAgrees(lines, choice.places, choice.morae))
      continue;
    choices.push_back(std::move(choice));
  }
  // Longest first, then the most words, then the earliest: the same verse always gives the
  // same groups.
  std::sort(choices.begin(), choices.end(), [](const InternalChoice& a, const InternalChoice& b) {
    const Candidate& x = a.places.front();
    const Candidate& y = b.places.front();
    return std::tie(b.morae, b.words, x.line, x.first) <
           std::tie(a.morae, a.words, y.line, y.first);
  });
  // The morae already taken in each line, as [first, end) ranges.
  std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> taken;
  const auto overlaps = [&](const Candidate& c) {
    const auto found = taken.find(c.line);
    if (found == taken.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const auto& range) {
      return c.first < range.second && range.first < c.end;
    });
  };
  std::vector<RhymeGroup> groups;
  for (InternalChoice& choice : choices) {
    if (groups.size() >= most) break;
    std::erase_if(choice.places, overlaps);
    if (choice.places.size() < 2 || Words(lines, choice.places) < 2 ||
        !AnyInside(lines, choice.places) || !ConsonantAgrees(lines, choice.places, choice.morae))
      continue;
    RhymeGroup group;
    group.kind = RhymeKind::Internal;
    const Candidate& first = choice.places.front();
    group.key = lines[first.line]->key.substr(first.first, choice.morae);
    for (const Candidate& c : choice.places) {
      group.places.push_back({c.line, c.first, c.end});
      taken[c.line].emplace_back(c.first, c.end);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// The end rhymes of the lines read first here: lines grouped by their last kEndRhymeMorae
// letters; in each group of two or more, each line's place reaches back as far as it agrees
// with another of the group (at most kLongestEndMorae), found from its neighbours in the
// order of the keys read backwards.
std::optional<std::vector<RhymeGroup>> EndGroups(
    const std::vector<std::shared_ptr<const LineSound>>& lines,
    const std::vector<std::uint32_t>& fresh, const std::stop_token& stop) {
  const auto least = static_cast<std::size_t>(kEndRhymeMorae);
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_tail;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (i % kStopEvery == 0 && stop.stop_requested()) return std::nullopt;
    const std::string& key = lines[fresh[i]]->key;
    if (key.size() < least) continue;
    by_tail[std::string_view(key).substr(key.size() - least)].push_back(fresh[i]);
  }
  // The key's last morae read backwards, as far as a rhyme is measured.
  const auto backwards = [&](std::uint32_t line) {
    const std::string& key = lines[line]->key;
    const std::size_t length = std::min(key.size(), kLongestEndMorae);
    return std::string(key.rbegin(), key.rbegin() + static_cast<std::ptrdiff_t>(length));
  };
  std::vector<RhymeGroup> groups;
  for (auto& [tail, members] : by_tail) {
    if (stop.stop_requested()) return std::nullopt;
    if (members.size() < 2) continue;
    std::vector<std::pair<std::string, std::uint32_t>> sorted;
    sorted.reserve(members.size());
    for (const std::uint32_t line : members) sorted.emplace_back(backwards(line), line);
    std::sort(sorted.begin(), sorted.end());
    const auto shared = [&](std::size_t a, std::size_t b) {
      const std::string& x = sorted[a].first;
      const std::string& y = sorted[b].first;
      return static_cast<std::size_t>(
          std::mismatch(x.begin(),
                        x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), y.size())),
                        y.begin())
              .first -
          x.begin());
    };
    std::unordered_map<std::uint32_t, std::size_t> best;
    std::size_t common = SIZE_MAX;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      std::size_t reach = 0;
      if (i > 0) reach = shared(i - 1, i);
      if (i + 1 < sorted.size()) {
        const std::size_t next = shared(i, i + 1);
        reach = std::max(reach, next);
        common = std::min(common, next);
      }
      best[sorted[i].second] = reach;
    }
    RhymeGroup group;
    group.kind = RhymeKind::End;
    std::sort(members.begin(), members.end());
    for (const std::uint32_t line : members) {
      const std::size_t end = lines[line]->morae.size();
      group.places.push_back({line, end - best[line], end});
    }
    const std::string& first_key = lines[members.front()]->key;
    group.key = first_key.substr(first_key.size() - common);
    groups.push_back(std::move(group));
  }
  std::sort(groups.begin(), groups.end(), [](const RhymeGroup& a, const RhymeGroup& b) {
    return a.places.front().line < b.places.front().line;
  });
  return groups;
}

// A character that is written to be read: a letter, a digit, kana or kanji.
bool IsWordCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || IsLatin(c) || (c >= u'０' && c <= u'９') ||
         (c >= u'ぁ' && c <= u'ゖ') || (c >= u'ァ' && c <= u'ヺ') || (c >= u'ｦ' && c <= u'ﾝ') ||
         (c >= u'\u3400' && c <= u'\u9FFF') || (c >= u'\uF900' && c <= u'\uFAFF');
}

// The runs of word characters no mora is written with.
std::vector<TextSpan> Unread(const LineSound& line) {
  std::vector<bool> covered(line.text.size(), false);
  for (const TextSpan& span : line.spans) {
    for (std::size_t i = span.begin; i < span.end && i < covered.size(); ++i) covered[i] = true;
  }
  std::vector<TextSpan> unread;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    if (covered[i] || !IsWordCharacter(line.text[i])) continue;
    if (!unread.empty() && unread.back().end == i)
      ++unread.back().end;
    else
      unread.push_back({i, i + 1});
  }
  return unread;
}

}  // namespace

std::string ConsonantOf(const Mora& mora) {
  if (mora.text.empty()) return {};
  const char16_t c = mora.text.front();
  if (c < u'ァ' || c > u'ヺ') return {};
  std::string consonant(kConsonants[c - u'ァ']);
  if (mora.text.size() > 1 && !consonant.empty() && consonant != "y") {
    const char16_t small = mora.text[1];
    if (small == u'ャ' || small == u'ュ' || small == u'ョ') consonant += 'y';
  }
  return consonant;
}

std::vector<TextSpan> KanaMoraSpans(std::u16string_view kana) {
  const std::u16string katakana = search::ToKatakana(kana);
  if (katakana.size() != kana.size() || !IsSoundText(katakana)) return {};
  const std::optional<std::vector<Mora>> morae = SplitMorae(katakana);
  if (!morae) return {};
  std::vector<TextSpan> spans;
  std::size_t at = 0;
  for (const Mora& mora : *morae) {
    spans.push_back({at, at + mora.text.size()});
    at += mora.text.size();
  }
  return spans;
}

std::optional<LineSound> ReadLineSound(std::u16string_view text, std::stop_token stop,
                                       const std::string& mecab_dictionary_folder) {
  LineSound line;
  line.text = text;
  // Read as `sound` reads: half-width kana in its ordinary form; spans are mapped back to
  // the characters as written.
  std::vector<std::size_t> origins;
  const std::u16string ordinary = OrdinaryKana(text, &origins);
  // About a mora a character: the vectors of a long line grow once.
  line.morae.reserve(text.size());
  line.spans.reserve(text.size());
  const auto written = [&](std::size_t at) {
    return at < origins.size() ? origins[at] : text.size();
  };
  for (const Piece& piece : Pieces(ordinary)) {
    if (stop.stop_requested()) return std::nullopt;
    if (piece.latin) {
      // Romaji sounds as its kana; an English word stays unread.
      const std::u16string_view word =
          std::u16string_view(ordinary).substr(piece.begin, piece.end - piece.begin);
      std::u16string kana = RomajiToKatakana(word);
      std::optional<std::vector<Mora>> morae = SplitMorae(kana);
      if (!morae || morae->empty()) continue;
      for (std::size_t i = 0; i < morae->size(); ++i)
        line.spans.push_back({written(piece.begin), written(piece.end)});
      line.morae.insert(line.morae.end(), std::make_move_iterator(morae->begin()),
                        std::make_move_iterator(morae->end()));
      line.word_ends.push_back(line.morae.size());
      line.tokens.push_back(Token{std::u16string(word), kana, false, kana, false});
      continue;
    }
    const std::u16string_view part =
        std::u16string_view(ordinary).substr(piece.begin, piece.end - piece.begin);
    std::vector<Token> tokens = ReadSoundTokens(part, mecab_dictionary_folder);
    std::size_t at = 0;  // where the next token's surface is looked for in the piece
    for (Token& token : tokens) {
      std::optional<std::vector<Mora>> morae = SplitMorae(token.pronunciation);
      // A token that only lengthens (ー) takes the vowel of the mora before it.
      if (!morae && !line.morae.empty() && token.pronunciation.starts_with(u'ー')) {
        morae = SplitMorae(line.morae.back().text + token.pronunciation);
        if (morae) morae->erase(morae->begin());
      }
      if (!morae || morae->empty()) continue;
      const std::size_t found = part.find(token.surface, at);
      const std::size_t begin = found == std::u16string_view::npos ? at : found;
      const std::size_t end =
          found == std::u16string_view::npos ? at : found + token.surface.size();
      // Digits and other characters MeCab had no sound for, between the tokens that have one.
      at = end;
      const TextSpan whole{written(piece.begin + begin), written(piece.begin + end)};
      const std::vector<TextSpan> kana = KanaMoraSpans(token.surface);
      for (std::size_t i = 0; i < morae->size(); ++i) {
        if (kana.size() == morae->size()) {
          line.spans.push_back({written(piece.begin + begin + kana[i].begin),
                                written(piece.begin + begin + kana[i].end)});
        } else {
          line.spans.push_back(whole);
        }
      }
      line.morae.insert(line.morae.end(), std::make_move_iterator(morae->begin()),
                        std::make_move_iterator(morae->end()));
      line.word_ends.push_back(line.morae.size());
      line.tokens.push_back(std::move(token));
    }
  }
  line.key = KeyOf(line.morae);
  line.unread = Unread(line);
  return line;
}

LineSound ReadLineSound(std::u16string_view text, const std::string& mecab_dictionary_folder) {
  return *ReadLineSound(text, std::stop_token(), mecab_dictionary_folder);
}

TextSpan SpanOfMorae(const LineSound& line, std::size_t first, std::size_t end) {
  return {line.spans[first].begin, line.spans[end - 1].end};
}

std::u16string PronunciationOf(const LineSound& line) {
  std::u16string sound;
  for (const Token& token : line.tokens) sound += token.pronunciation;
  return sound;
}

std::optional<VerseAnalysis> AnalyseVerse(std::vector<std::shared_ptr<const LineSound>> lines,
                                          std::stop_token stop) {
  VerseAnalysis verse;
  verse.lines = std::move(lines);
  const auto& read = verse.lines;
  verse.rhymes.resize(read.size());

  // Lines written here first; a line written again is a repeat of the first.
  std::unordered_map<std::u16string_view, std::uint32_t, ViewHash> first_of;
  std::vector<std::uint32_t> fresh;
  std::size_t sounding = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (i % kStopEvery == 0 && stop.stop_requested()) return std::nullopt;
    if (!read[i]->HasSound()) continue;
    ++sounding;
    const auto [found, added] = first_of.emplace(read[i]->text, static_cast<std::uint32_t>(i));
    if (added)
      fresh.push_back(static_cast<std::uint32_t>(i));
    else
      verse.rhymes[i].repeat_of = static_cast<int>(found->second);
  }

  std::optional<std::vector<RhymeGroup>> end_groups = EndGroups(read, fresh, stop);
  if (!end_groups) return std::nullopt;
  verse.groups = *std::move(end_groups);
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    for (const RhymePlace& place : verse.groups[g].places)
      verse.rhymes[place.line].end_group = static_cast<int>(g);
  }
  std::optional<std::vector<RhymeGroup>> internal =
      InternalGroups(read, fresh, std::min(kMostInternalGroups, sounding / 2), stop);
  if (!internal) return std::nullopt;
  std::sort(internal->begin(), internal->end(), [](const RhymeGroup& a, const RhymeGroup& b) {
    return std::tie(a.places.front().line, a.places.front().first) <
           std::tie(b.places.front().line, b.places.front().first);
  });
  for (RhymeGroup& group : *internal) verse.groups.push_back(std::move(group));

  std::vector<char> group_letters(verse.groups.size(), 0);
  std::size_t letters = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!read[i]->HasSound()) continue;
    LineRhyme& rhyme = verse.rhymes[i];
    if (rhyme.repeat_of >= 0) {
      rhyme.letter = verse.rhymes[static_cast<std::size_t>(rhyme.repeat_of)].letter;
      continue;
    }
    if (rhyme.end_group < 0) {
      rhyme.letter = LetterNumber(letters++);
      continue;
    }
    char& letter = group_letters[static_cast<std::size_t>(rhyme.end_group)];
    if (letter == 0) letter = LetterNumber(letters++);
    rhyme.letter = letter;
  }
  return verse;
}

VerseAnalysis AnalyseVerse(std::vector<std::shared_ptr<const LineSound>> lines) {
  return *AnalyseVerse(std::move(lines), std::stop_token());
}

std::vector<std::u16string> SplitVerse(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

VerseReader::VerseReader(std::string mecab_dictionary_folder)
    : m_folder(std::move(mecab_dictionary_folder)) {}

VerseAnalysis VerseReader::Read(const std::vector<std::u16string>& lines) {
  return *Read(lines, std::stop_token());
}

std::optional<VerseAnalysis> VerseReader::Read(const std::vector<std::u16string>& lines,
                                               std::stop_token stop) {
  std::unordered_map<std::u16string, std::shared_ptr<const LineSound>> known;
  std::vector<std::shared_ptr<const LineSound>> read;
  read.reserve(lines.size());
  const auto keep_what_was_read = [&] {
    // A stopped reading keeps what it read, for the newer verse that stopped it.
    for (auto& [text, sound] : known) m_known.insert_or_assign(text, sound);
  };
  for (const std::u16string& text : lines) {
    if (read.size() % kStopEvery == 0 && stop.stop_requested()) {
      keep_what_was_read();
      return std::nullopt;
    }
    std::shared_ptr<const LineSound>& sound = known[text];
    if (!sound) {
      if (const auto found = m_known.find(text); found != m_known.end()) {
        sound = found->second;
      } else {
        std::optional<LineSound> line = ReadLineSound(text, stop, m_folder);
        if (!line) {
          known.erase(text);
          keep_what_was_read();
          return std::nullopt;
        }
        sound = std::make_shared<const LineSound>(*std::move(line));
        ++m_lines_read;
      }
    }
    read.push_back(sound);
  }
  // Only this verse's lines are kept: memory stays the size of the verse.
  m_known = std::move(known);
  return AnalyseVerse(std::move(read), std::move(stop));
}

}  // namespace tovanel::rhyme
