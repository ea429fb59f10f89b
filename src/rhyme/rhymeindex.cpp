/*
 * Builds the index that rhyme queries run against and passes each query to the ranking its options
 * ask for. Text is scanned in two halves on two threads, then merged: the keys get one numbering,
 * the lines are grouped by key, reduced key tables are derived, and costs are folded into the
 * lines. The build routes share this construction and differ in what reaches it: the whole text,
 * the lines a query's filter admits, or Shift_JIS lines filtered before decoding. A spoken-model
 * build first tries an offered image. Once built, the data is held const, and searches only read
 * it.
 */
#include "rhyme/rhymeindex.h"

#include "rhyme/indexdata.h"
#include "rhyme/keytable.h"
#include "rhyme/linescan.h"
#include "rhyme/matchtarget.h"
#include "rhyme/pairs.h"
#include "rhyme/ranking.h"
#include "rhyme/soundslikeranking.h"

#include "dictionary/encoding.h"
#include "dictionary/worker.h"

#include <algorithm>
#include <climits>

namespace tovanel::rhyme {

using detail::IndexData;
using detail::KeyFilter;
using detail::KeyNumbers;
using detail::KeyTable;
using detail::Line;
using detail::StopPoll;

namespace {

SoundModel ModelOf(const RhymeOptions& options) {
  return options.written_ei ? SoundModel::kWritten : SoundModel::kSpoken;
}

// Lines of the dictionary text (those `filter` admits, where given) with their keys, tables
// and costs; null once `stop` is requested. `numbers_in_file`: the line numbers the costs go
// by where the text is lines taken out of a larger file, with `sound_lines` counted there.
std::unique_ptr<IndexData> Make(dictionary::SharedText dictionary_text,
                                const std::string& costs_path, const KeyFilter* filter,
                                SoundModel model, std::stop_token stop = {},
                                const std::vector<std::uint32_t>* numbers_in_file = nullptr,
                                std::size_t sound_lines = 0) {
  auto index = std::make_unique<IndexData>();
  index->text = std::move(dictionary_text);
  const std::u16string_view text = *index->text;
  // Keeps any offset into the text, and any line number, within 32 bits.
  if (text.size() > UINT32_MAX) throw RhymeError("the dictionary is too large for the rhyme index");

  // Two halves, split after a line break, read side by side.
  std::size_t middle = text.size() / 2;
  while (middle < text.size() && text[middle] != u'\n') ++middle;
  // Puts the line break in the first half, so no line is cut in two. For "a\nb\nc\n" the search
  // starts at 3, finds the break there and splits at 4. With no break after the midpoint, the
  // minimum holds the split at the end and the second half is empty.
  middle = std::min(middle + 1, text.size());
  detail::Part first;
  detail::Part second;
  dictionary::RunHalves(
      [&](std::stop_token own) { ReadPart(text, 0, middle, filter, first, model, own); },
      [&](std::stop_token own) { ReadPart(text, middle, text.size(), filter, second, model, own); },
      stop);
  if (stop.stop_requested()) return nullptr;
  index->sound_lines =
      numbers_in_file != nullptr ? sound_lines : first.sound_count + second.sound_count;

  // Costs on one thread while the keys of both halves are numbered as one on the other.
  // An image keeps only the index of a whole text read the spoken way, with the commonness
  // file it was made with.
  index->whole = filter == nullptr && numbers_in_file == nullptr && model == SoundModel::kSpoken;
  // Declared before the worker that fills it by reference, so an early return destroys the worker
  // first.
  dictionary::CommonnessTable costs;
  // Until Join, the table and costs_file belong to this thread, and the code below touches
  // neither. `whole` is set before the thread starts because the thread reads it.
  dictionary::Worker cost_reader([&] {
    if (costs_path.empty()) return;
    if (index->whole) index->costs_file = dictionary::IdentifyFile(costs_path);
    costs = dictionary::CommonnessTable::Load(costs_path);
  });

  auto keys = std::make_unique<detail::KeyLists>();
  // Only the second half's lines are renumbered. The first half's keys go in first and in order,
  // so their numbers stay as they were: with first keys {a, o} and second keys {o, u}, the second
  // half's 0 and 1 become 1 and 2.
  KeyNumbers numbering(keys->keys);
  StopPoll stopped(stop);
  for (const std::string& key : first.keys) {
    if (stopped()) return nullptr;
    numbering.Number(key);
  }
  std::vector<std::uint32_t> renumber(second.keys.size());
  for (std::size_t k = 0; k < second.keys.size(); ++k) {
    if (stopped()) return nullptr;
    renumber[k] = numbering.Number(second.keys[k]);
  }
  for (Line& line : second.lines) line.key = renumber[line.key];
  for (std::uint32_t& number : second.numbers) number += first.line_count;
  // Lines taken out of a larger file keep their numbers there, which the costs go by.
  if (numbers_in_file != nullptr) {
    for (std::uint32_t& number : first.numbers) number = (*numbers_in_file)[number];
    for (std::uint32_t& number : second.numbers) number = (*numbers_in_file)[number];
  }
  dictionary::LargeVector<Line>& lines = index->owned_lines;
  lines = std::move(first.lines);
  // Lines and numbers are appended in the same order, so numbers[i] stays the line number of
  // lines[i], as the cost lookup requires.
  lines.insert(lines.end(), second.lines.begin(), second.lines.end());
  dictionary::LargeVector<std::uint32_t> numbers = std::move(first.numbers);
  numbers.insert(numbers.end(), second.numbers.begin(), second.numbers.end());

  GroupMembers(
      *keys, lines.size(), [&](std::size_t i) { return lines[i].key; },
      [&](std::size_t i) { return detail::IsPlain(lines[i]); });
  if (stop.stop_requested()) return nullptr;
  // The reduced tables only read the keys, which the sort leaves as they are.
  dictionary::RunHalves(
      [&](std::stop_token own) {
        index->keys_without_nq = detail::TableWithoutNq(keys->keys, own);
      },
      [&](std::stop_token own) {
        SortKeys(*keys, own);
        index->skeletons = detail::TableOfSkeletons(keys->keys, own);
      },
      stop);
  if (stop.stop_requested()) return nullptr;
  // The keys are moved out only now, since both halves above were still using them.
  index->keys = std::make_unique<KeyTable>(std::move(*keys));

  // From here this thread may read the table. The warning is kept even when the table turns out
  // empty.
  cost_reader.Join();
  index->commonness_warning = costs.Warning();
  if (!costs.Empty()) {
    // The table answers read-only: two halves side by side.
    std::size_t costed[2] = {0, 0};
    // Each half writes its own range of lines and its own counter, so the threads need no lock.
    const auto fold = [&](std::size_t half, std::size_t from, std::size_t to,
                          const std::stop_token& own) {
      StopPoll stopped_half(own);
      for (std::size_t i = from; i < to; ++i) {
        if (stopped_half()) return;
        Line& line = lines[i];
        const detail::LineView view{&line, text, static_cast<std::uint32_t>(i)};
        const dictionary::CommonnessTable::Found found =
            costs.FindBoth(numbers[i], view.Surface(), view.Reading());
        if (found.cost) {
          // Stops one below kUnknownCost, so a huge cost from the table can't be taken for a
          // missing one.
          line.cost = static_cast<std::int32_t>(
              std::clamp<long>(*found.cost, INT32_MIN, Line::kUnknownCost - 1));
          // Counts lines given a cost; a line that gets only a weight is not counted.
          ++costed[half];
        }
        if (found.weight) {
          long weight = *found.weight;
          // The mark travels inside the number: kMarkedWeight + 7 sets the flag and leaves a
          // weight of 7. The clamp then keeps the result above kUnknownWeight, which stands for no
          // weight.
          if (dictionary::IsMarkedWeight(weight)) {
            line.flags |= Line::kMarked;
            weight -= dictionary::kMarkedWeight;
          }
          line.weight = static_cast<std::int32_t>(
              std::clamp<long>(weight, Line::kUnknownWeight + 1, INT32_MAX));
        }
      }
    };
    const std::size_t middle_line = lines.size() / 2;
    dictionary::RunHalves([&](std::stop_token own) { fold(0, 0, middle_line, own); },
                          [&](std::stop_token own) { fold(1, middle_line, lines.size(), own); },
                          stop);
    if (stop.stop_requested()) return nullptr;
    index->costed = costed[0] + costed[1];
  }
  // Set last, when owned_lines has its final size and its costs.
  index->lines = lines;
  return index;
}

}  // namespace

// A limit of 0 counts as not chosen: with 20 rows, 0 becomes 20 while 5 stays 5.
RhymeOptions ListOptions(RhymeOptions chosen, std::size_t rows) {
  if (chosen.limit == 0) chosen.limit = rows;
  return chosen;
}

RhymeIndex::RhymeIndex(std::unique_ptr<const IndexData> data) : m_data(std::move(data)) {}
// Defined where IndexData is complete, as destroying the unique_ptr requires.
RhymeIndex::~RhymeIndex() = default;

std::size_t RhymeIndex::SoundLineCount() const { return m_data->sound_lines; }
std::size_t RhymeIndex::CostedLineCount() const { return m_data->costed; }
const std::string& RhymeIndex::CommonnessWarning() const { return m_data->commonness_warning; }

std::shared_ptr<const RhymeIndex> RhymeIndex::Build(dictionary::SharedText dictionary_text,
                                                    const std::string& costs_path,
                                                    SoundModel model) {
  // The empty stop token can never request a stop, so this overload doesn't return null.
  return Build(std::move(dictionary_text), costs_path, {}, model);
}

std::shared_ptr<const RhymeIndex> RhymeIndex::Build(dictionary::SharedText dictionary_text,
                                                    const std::string& costs_path,
                                                    std::stop_token stop, SoundModel model) {
  if (model == SoundModel::kSpoken) {
    // Images hold only the spoken model, so the written one is always built from the text.
    if (auto index = FromOfferedImage(dictionary_text, costs_path)) return index;
  }
  std::unique_ptr<IndexData> data =
      Make(std::move(dictionary_text), costs_path, nullptr, model, std::move(stop));
  // Null means the build was stopped, and the caller gets it as such.
  if (!data) return nullptr;
  return std::make_shared<const RhymeIndex>(std::move(data));
}

std::shared_ptr<const RhymeIndex> RhymeIndex::BuildFor(dictionary::SharedText dictionary_text,
                                                       const std::string& costs_path,
                                                       const QueryAnalysis& query,
                                                       const RhymeOptions& options) {
  // The index holds only lines this filter admits, so it suits this query and these options, not
  // others.
  const KeyFilter filter(query, options);
  return std::make_shared<const RhymeIndex>(
      Make(std::move(dictionary_text), costs_path, &filter, ModelOf(options)));
}

std::shared_ptr<const RhymeIndex> RhymeIndex::BuildForShiftJis(std::string_view bytes,
                                                               const std::string& costs_path,
                                                               const QueryAnalysis& query,
                                                               const RhymeOptions& options) {
  // A zero byte ends the text.
  bytes = bytes.substr(0, bytes.find('\0'));
  const KeyFilter filter(query, options);
  // A line feed byte never occurs inside a two-byte Shift_JIS character, so the split can't cut
  // one.
  std::size_t middle = bytes.find('\n', bytes.size() / 2);
  middle = middle == std::string_view::npos ? bytes.size() : middle + 1;
  detail::BytePart first;
  detail::BytePart second;
  dictionary::RunHalves(
      [&] { ScanShiftJis(bytes.substr(0, middle), filter, first, ModelOf(options)); },
      [&] { ScanShiftJis(bytes.substr(middle), filter, second, ModelOf(options)); });
  for (std::uint32_t& number : second.numbers) number += first.line_count;
  first.numbers.insert(first.numbers.end(), second.numbers.begin(), second.numbers.end());
  // Appended in the same order as the numbers, so the kept lines and their original numbers stay
  // in step.
  first.kept += second.kept;
  // No filter is passed, as the lines are already chosen. The sound count comes from the scan,
  // because counting again would see only the kept lines.
  return std::make_shared<const RhymeIndex>(Make(
      std::make_shared<const std::u16string>(dictionary::DecodeShiftJis(first.kept)), costs_path,
      nullptr, ModelOf(options), {}, &first.numbers, first.sound_count + second.sound_count));
}

RhymeAnswer RhymeIndex::Search(const QueryAnalysis& query, const RhymeOptions& options) const {
  // The list is read only where pairs are asked for.
  return options.pairs && !options.like ? Search(query, options, PhraseTable::ForProcess())
                                        : Search(query, options, PhraseTable());
}

RhymeAnswer RhymeIndex::Search(const QueryAnalysis& query, const RhymeOptions& options,
                               const PhraseTable& phrases) const {
  // Tested before pairs, so where both are set, pairs has no effect.
  if (options.like) {
    if (m_data->sound_lines == 0) {
      throw RhymeError(
          "no line of the dictionary has a sound (a pronunciation or reading in katakana)");
    }
    // A bound of 0 is open: 5 to 3 is refused, while 5 to 0 passes.
    if (options.min_morae > 0 && options.max_morae > 0 && options.min_morae > options.max_morae) {
      throw RhymeError("the mora range is upside down");
    }
    return detail::RankSoundsLike(*m_data, query, options);
  }
  // Made before the sound check, so an error thrown while reading the query comes ahead of the one
  // about the dictionary.
  const detail::MatchTarget target(query, options);
  if (m_data->sound_lines == 0) {
    throw RhymeError(
        "no line of the dictionary has a sound (a pronunciation or reading in katakana)");
  }
  if (options.pairs) return RankPairs(*m_data, target, query, options, phrases);
  return RankWords(*m_data, target, query, options);
}

}  // namespace tovanel::rhyme
