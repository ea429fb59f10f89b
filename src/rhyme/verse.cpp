/*
 * Turns lines of lyrics into morae and finds where their sounds rhyme, by comparing strings of key
 * letters, one letter a mora, from their ends. VerseReader::Read takes each line's LineSound from
 * its previous call or has ReadLineSound make it, then hands the lines to AnalyseVerse. There
 * GroupEndings runs twice, over line ends and over word ends, and the scheme letters are given out
 * last, from the end groups. Mora indices serve as offsets into a line's key, spans and word_ends
 * alike, so these must stay in step with its morae.
 */
#include "rhyme/verse.h"

#include "search/kana.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace tovanel::rhyme {

namespace {

// How many key letters two keys share at their ends, counted back from `a_end` and `b_end`.
std::size_t SharedTail(std::string_view a, std::size_t a_end, std::string_view b,
                       std::size_t b_end) {
  std::size_t shared = 0;
  while (shared < a_end && shared < b_end && a[a_end - 1 - shared] == b[b_end - 1 - shared])
    ++shared;
  return shared;
}

char LetterNumber(std::size_t n) {
  if (n < 26) return static_cast<char>('A' + n);
  if (n < 52) return static_cast<char>('a' + (n - 26));
  return '?';
}

// A place that may rhyme: morae [0, end) of a line, compared by their last letters.
struct Ending {
  std::size_t line;
  std::size_t end;
};

// Groups endings by their last `least` letters; in each group of two or more, every place
// reaches back as far as it agrees with another of the group.
std::vector<RhymeGroup> GroupEndings(const std::vector<std::shared_ptr<const LineSound>>& lines,
                                     const std::vector<Ending>& endings, std::size_t least,
                                     RhymeKind kind) {
  std::map<std::string, std::vector<Ending>> by_tail;
  for (const Ending& ending : endings) {
    const std::string& key = lines[ending.line]->key;
    // A line or beginning shorter than the minimum cannot rhyme, and the unsigned subtraction
    // below would wrap for it.
    if (ending.end < least) continue;
    by_tail[key.substr(ending.end - least, least)].push_back(ending);
  }
  std::vector<RhymeGroup> groups;
  for (auto& [tail, members] : by_tail) {
    if (members.size() < 2) continue;
    RhymeGroup group;
    group.kind = kind;
    std::size_t common = SIZE_MAX;
    for (const Ending& a : members) {
      std::size_t best = 0;
      for (const Ending& b : members) {
        // By address, not by value: only the place itself is passed over, so two ends in one line
        // are still compared.
        if (&a == &b) continue;
        const std::size_t shared = SharedTail(lines[a.line]->key, a.end, lines[b.line]->key, b.end);
        best = std::max(best, shared);
        common = std::min(common, shared);
      }
      group.places.push_back({a.line, a.end - best, a.end});
    }
    const RhymePlace& first = group.places.front();
    group.key = lines[first.line]->key.substr(first.end - common, common);
    groups.push_back(std::move(group));
  }
  // The map yields groups in order of their tail letters; this puts them in verse order. An ending
  // lies in one bucket only, so no two groups tie.
  const auto by_place = [](const RhymeGroup& a, const RhymeGroup& b) {
    const RhymePlace& x = a.places.front();
    const RhymePlace& y = b.places.front();
    return std::tie(x.line, x.end) < std::tie(y.line, y.end);
  };
  std::sort(groups.begin(), groups.end(), by_place);
  return groups;
}

}  // namespace

std::vector<TextSpan> KanaMoraSpans(std::u16string_view kana) {
  const std::u16string katakana = search::ToKatakana(kana);
  // The spans index the text as given, so a conversion that changed its length would make them
  // wrong.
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

LineSound ReadLineSound(std::u16string_view text, const std::string& mecab_dictionary_folder) {
  LineSound line;
  line.text = text;
  std::vector<Token> tokens = ReadSoundTokens(text, mecab_dictionary_folder);
  std::size_t at = 0;  // where the next token's surface is looked for
  for (Token& token : tokens) {
    std::optional<std::vector<Mora>> morae = SplitMorae(token.pronunciation);
    // A token whose sound leans on the one before it (a leading ー) has no morae of its own.
    if (!morae || morae->empty()) continue;
    // Searching from the end of the last token keeps a repeated word from matching its earlier
    // occurrence, and steps over spaces and symbols between tokens.
    const std::size_t found = line.text.find(token.surface, at);
    const TextSpan whole{found == std::u16string::npos ? at : found,
                         found == std::u16string::npos ? at : found + token.surface.size()};
    at = whole.end;
    const std::vector<TextSpan> kana = KanaMoraSpans(token.surface);
    for (std::size_t i = 0; i < morae->size(); ++i) {
      // A token in kanji gives no kana spans, so the counts differ and each of its morae gets the
      // whole token.
      if (kana.size() == morae->size())
        line.spans.push_back({whole.begin + kana[i].begin, whole.begin + kana[i].end});
      else
        line.spans.push_back(whole);
    }
    line.morae.insert(line.morae.end(), morae->begin(), morae->end());
    line.word_ends.push_back(line.morae.size());
    line.tokens.push_back(std::move(token));
  }
  line.key = KeyOf(line.morae);
  return line;
}

// Widens to whole words where a token has one span for all its morae: mora 1 to 2 of "朝日が" gives
// 0-2, "朝日".
TextSpan SpanOfMorae(const LineSound& line, std::size_t first, std::size_t end) {
  return {line.spans[first].begin, line.spans[end - 1].end};
}

std::u16string PronunciationOf(const LineSound& line) {
  std::u16string sound;
  for (const Token& token : line.tokens) sound += token.pronunciation;
  return sound;
}

VerseAnalysis AnalyseVerse(std::vector<std::shared_ptr<const LineSound>> lines) {
  VerseAnalysis verse;
  verse.lines = std::move(lines);
  const auto& read = verse.lines;
  verse.rhymes.resize(read.size());

  std::vector<Ending> line_ends;
  std::vector<Ending> word_ends;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // A line without sound keeps letter 0 and end_group -1, but still has its entry, so rhymes and
    // lines share indices.
    if (!read[i]->HasSound()) continue;
    line_ends.push_back({i, read[i]->morae.size()});
    for (const std::size_t end : read[i]->word_ends) word_ends.push_back({i, end});
  }

  verse.groups = GroupEndings(read, line_ends, kEndRhymeMorae, RhymeKind::End);
  // Done before internal groups are appended: end_group is an index into groups, and appending
  // leaves it valid.
  for (std::size_t g = 0; g < verse.groups.size(); ++g) {
    for (const RhymePlace& place : verse.groups[g].places)
      verse.rhymes[place.line].end_group = static_cast<int>(g);
  }
  // Line ends answer words inside lines too, but a group of line ends alone is an end rhyme.
  for (RhymeGroup& group :
       GroupEndings(read, word_ends, kInternalRhymeMorae, RhymeKind::Internal)) {
    const bool inside =
        std::any_of(group.places.begin(), group.places.end(),
                    [&](const RhymePlace& p) { return p.end != read[p.line]->morae.size(); });
    if (inside) verse.groups.push_back(std::move(group));
  }

  std::vector<char> group_letters(verse.groups.size(), 0);
  std::size_t letters = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!read[i]->HasSound()) continue;
    LineRhyme& rhyme = verse.rhymes[i];
    // An unanswered line uses up a letter too: endings x, y, x, z give A B A C.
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
  // Text after the last break is a line; an empty rest is not, so "a\n\n" gives "a" and "".
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

VerseReader::VerseReader(std::string mecab_dictionary_folder)
    : m_folder(std::move(mecab_dictionary_folder)) {}

VerseAnalysis VerseReader::Read(const std::vector<std::u16string>& lines) {
  std::unordered_map<std::u16string, std::shared_ptr<const LineSound>> known;
  std::vector<std::shared_ptr<const LineSound>> read;
  read.reserve(lines.size());
  for (const std::u16string& text : lines) {
    // A new entry starts as a null pointer; a line repeated in the verse, such as a refrain, finds
    // it filled and shares one LineSound.
    std::shared_ptr<const LineSound>& sound = known[text];
    if (!sound) {
      if (const auto found = m_known.find(text); found != m_known.end()) {
        sound = found->second;
      } else {
        sound = std::make_shared<const LineSound>(ReadLineSound(text, m_folder));
        ++m_lines_read;
      }
    }
    read.push_back(sound);
  }
  // Only this verse's lines are kept: memory stays the size of the verse.
  m_known = std::move(known);
  return AnalyseVerse(std::move(read));
}

}  // namespace tovanel::rhyme
