#include "search/searchrun.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/encoding.h"
#include "dictionary/worker.h"
#include "search/collation.h"
#include "search/kana.h"
#include "search/patterncomposition.h"
#include "search/regexp.h"
#include "search/sortranks.h"
#include "search/stopwatch.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <span>

namespace tovanel::search {

namespace {

// A progress step (caption and pending events) comes at every this-many-th match.
constexpr std::size_t kProgressStep = 100;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::u16string Decimal(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The filter as the view has it now: a match passes where its text holds the filter word.
struct Filter {
  explicit Filter(const SearchView& view)
      : index(view.FilterIndex()), word(index > 0 ? view.FilterItemText(index) : u"") {}
  bool KeepsAll() const { return index <= 0; }
  bool Keeps(std::u16string_view match_text) const {
    return KeepsAll() || match_text.find(word) != std::u16string_view::npos;
  }
  int index;
  std::u16string word;
};

// Whether the match text holds the filter word; the filter is read anew for every match,
// since a nested event may change it while the run goes on.
bool PassesFilter(const SearchView& view, std::u16string_view match_text) {
  return Filter(view).Keeps(match_text);
}

void AddResultLine(ResultLines& lines, const Match& match) {
  const SubMatches& groups = match.SubMatchesOf();
  if (groups.Count() < 1) {
    lines.Add(match.Value());
  } else {
    lines.AddWithReading(groups.First(), match.Value());
  }
}

// The units of the result lines of these matches at most: each match, and its reading and a
// space before it.
std::size_t MostUnits(std::span<const MatchSpan> spans) {
  std::size_t units = 0;
  for (const MatchSpan& span : spans) {
    units += span.end - span.start + 1;
    if (span.group_start != MatchSpan::kUnset) units += span.group_end - span.group_start;
  }
  return units;
}

// From this many matches a view without events has its lines built by two threads.
constexpr std::size_t kLinesInHalvesFrom = 32768;

// The result lines of `matches` that pass the filter, and which matches gave them, in match
// order: the second half built on a second thread into text of its own, then taken in. The
// view has no events, so its filter cannot change on the way: it is read once.
void BuildLinesInHalves(const SearchView& view, const MatchCollection& matches, ResultLines& lines,
                        dictionary::LargeVector<std::size_t>& kept) {
  const Filter filter(view);
  const std::size_t count = matches.Count();
  const std::size_t middle = count / 2;
  const auto build = [&](std::size_t from, std::size_t to, ResultLines& into,
                         dictionary::LargeVector<std::size_t>& kept_into) {
    into.Reserve(to - from,
                 MostUnits(std::span<const MatchSpan>(matches.Spans()).subspan(from, to - from)));
    kept_into.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      const Match match = matches.Item(i);
      if (!filter.Keeps(match.Value())) continue;
      AddResultLine(into, match);
      kept_into.push_back(i);
    }
  };
  ResultLines second;
  dictionary::LargeVector<std::size_t> second_kept;
  dictionary::RunHalves([&] { build(0, middle, lines, kept); },
                        [&] { build(middle, count, second, second_kept); });
  lines.TakeLines(std::move(second));
  kept.insert(kept.end(), second_kept.begin(), second_kept.end());
}

// The matches a filter read once keeps; nothing where it keeps all.
std::optional<dictionary::LargeVector<std::size_t>> KeptByFilter(const SearchView& view,
                                                                 const MatchCollection& matches) {
  const Filter filter(view);
  if (filter.KeepsAll()) return std::nullopt;
  dictionary::LargeVector<std::size_t> kept;
  for (std::size_t i = 0; i < matches.Count(); ++i) {
    if (filter.Keeps(matches.Item(i).Value())) kept.push_back(i);
  }
  return kept;
}

// "3 文字目「*」" for the character at UTF-16 index `index` of `text`, counted from 1.
std::string NthCharacter(std::u16string_view text, std::size_t index) {
  std::size_t number = 1;
  for (std::size_t i = 0; i < index; ++i)
    if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF)) ++number;
  std::size_t length = 1;
  if (text[index] >= 0xD800 && text[index] <= 0xDBFF && index + 1 < text.size()) length = 2;
  return std::to_string(number) + " 文字目「" +
         dictionary::Utf16ToUtf8(text.substr(index, length)) + "」";
}

}  // namespace

std::string PatternErrorMessage(const PatternError& error, std::u16string_view prefix,
                                std::u16string_view typed_body, std::u16string_view suffix) {
  const std::size_t expanded_size = ExpandPatternBody(typed_body).size();
  const std::size_t offset = error.Offset();
  std::string place;
  if (offset < prefix.size()) {
    place = "前に付く部分の " + NthCharacter(prefix, offset);
  } else if (offset < prefix.size() + expanded_size) {
    place = "入力の " + NthCharacter(typed_body, TypedOffset(typed_body, offset - prefix.size()));
  } else if (offset < prefix.size() + expanded_size + suffix.size()) {
    place = "後ろに付く部分の " + NthCharacter(suffix, offset - prefix.size() - expanded_size);
  } else if (!typed_body.empty()) {
    // The end of the pattern: where an unclosed bracket or group is noticed, after the
    // typed text, whose last character is shown.
    std::size_t last = typed_body.size() - 1;
    if (last > 0 && typed_body[last] >= 0xDC00 && typed_body[last] <= 0xDFFF) --last;
    place = "入力の " + NthCharacter(typed_body, last) + "の後";
  } else {
    place = "入力の末尾";
  }
  return "正規表現の誤り: " + place + ": " + error.Description() + " (" + error.EngineText() + ")";
}

std::size_t MostResultLineBytes(const Match& match) {
  const SubMatches& groups = match.SubMatchesOf();
  const std::size_t reading = groups.Count() < 1 ? 0 : groups.First().size() + 1;
  return 3 * (reading + match.Value().size());
}

char* WriteResultLineUtf8(const Match& match, char* out) {
  const SubMatches& groups = match.SubMatchesOf();
  if (groups.Count() >= 1) {
    // Readings are short: their hiragana fit on the stack but for an odd pattern's group.
    constexpr std::size_t kOnStack = 256;
    const std::u16string_view reading = groups.First();
    char16_t on_stack[kOnStack];
    std::u16string on_heap;
    char16_t* hiragana = on_stack;
    if (reading.size() > kOnStack) {
      on_heap.resize(reading.size());
      hiragana = on_heap.data();
    }
    const std::size_t length = ToHiraganaInto(reading, hiragana);
    out = dictionary::EncodeUtf8(std::u16string_view(hiragana, length), out);
    *out++ = ' ';
  }
  return dictionary::EncodeUtf8(match.Value(), out);
}

std::u16string ProgressCaption(int percent) {
  return u"Tovanel " + Decimal(static_cast<std::size_t>(percent)) + u"%";
}

std::u16string FoundCaption(std::size_t match_count) {
  return u"Tovanel " + Decimal(match_count) + u" items found.";
}

int ProgressPercent(std::size_t index, std::size_t count) {
  if (count == 0) return 0;
  // nearbyint rounds in the default mode, to nearest with halves to even.
  return static_cast<int>(
      std::nearbyint(static_cast<double>(index) / static_cast<double>(count) * 100.0));
}

void RunSearch(SearchView& view, dictionary::SharedText dictionary_text, SearchTimings* timings) {
  SearchTimings unused;
  SearchTimings& spent = timings != nullptr ? *timings : unused;
  Stopwatch stopwatch;
  view.SetResultLines({});
  view.SetCaption(kCaptionSearching);
  const std::u16string typed_body = view.PatternBody();
  const std::u16string body = ExpandPatternBody(typed_body);
  const dictionary::SharedText text = dictionary_text;
  ResultLines result_lines;
  dictionary::LargeVector<std::size_t> kept;  // the matches that gave the result lines
  auto engine = std::make_unique<TRegExp>();
  std::optional<MatchCollection> matches;
  std::u16string prefix;
  std::u16string suffix;
  // Outside the engine the view is asked at the progress steps and after sorting, at most
  // once per poll interval.
  std::chrono::steady_clock::time_point last_poll;
  const auto poll_cancel = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll < kPollInterval) return;
    last_poll = now;
    if (view.PollCancel()) throw SearchCancelled();
  };

  // Whatever ends the protected part, the caption and the result box are set, the engine
  // released and the final count shown when there is one; then an error goes on. A
  // cancelled search shows nothing of what it found, and no count.
  std::optional<std::size_t> found;  // the count the caption shows at the end
  auto finish = [&] {
    view.SetCaption(kCaptionWaiting);
    view.SetResultLines(std::move(result_lines));
    engine.reset();
    if (found) view.SetCaption(FoundCaption(*found));
  };
  try {
    prefix = view.PatternPrefix();
    suffix = view.PatternSuffix();
    engine->SetPattern(JoinFinalPattern(prefix, body, suffix));
    engine->SetGlobal(true);
    engine->SetMultiline(true);
    TRegExp::CancelPoll cancel;
    if (view.MayCancel()) cancel = [&view] { return view.PollCancel(); };
    matches.emplace(engine->Execute(std::move(dictionary_text), cancel));
    spent.matching = stopwatch.Lap();
    const std::size_t count = matches->Count();
    found = count;
    if (!view.HandlesEvents() && !view.MayCancel() && view.TakesMatches() && !view.SortChecked()) {
      std::optional<dictionary::LargeVector<std::size_t>> taken = KeptByFilter(view, *matches);
      view.SetResultMatches(*std::move(matches), std::move(taken));
      matches.reset();
      spent.building = stopwatch.Lap();
      finish();
      return;
    }
    if (!view.HandlesEvents() && !view.MayCancel() && count >= kLinesInHalvesFrom) {
      BuildLinesInHalves(view, *matches, result_lines, kept);
    } else {
      result_lines.Reserve(count, MostUnits(matches->Spans()));
      kept.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        const Match match = matches->Item(i);
        if (!PassesFilter(view, match.Value())) continue;
        AddResultLine(result_lines, match);
        kept.push_back(i);
        if (i % kProgressStep == 0) {
          view.SetCaption(ProgressCaption(ProgressPercent(i, matches->Count())));
          view.ProcessPendingEvents();
          poll_cancel();
        }
      }
    }
    spent.building = stopwatch.Lap();
    if (view.SortChecked()) {
      view.SetCaption(kCaptionSorting);
      spent.ranked = SortByDictionaryRanks(result_lines, text, matches->Spans(), kept);
      if (!spent.ranked) SortLines(result_lines);
      spent.sorting = stopwatch.Lap();
      last_poll = {};
      poll_cancel();
    }
  } catch (const PatternError& error) {
    finish();
    throw RegExpError(PatternErrorMessage(error, prefix, typed_body, suffix));
  } catch (const SearchCancelled&) {
    result_lines = ResultLines();
    matches.reset();
    found.reset();
    finish();
    throw;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace tovanel::search
