// The rhyme index in a dictionary image: its lines and key tables as sections, mapped back
// as they are. The tables are valid only with the commonness file they were made with, whose
// costs and weights are folded into the lines.
//
// Sections (all "rh…"): "rhMETA" (IndexMeta), "rhWARN" (the commonness warning), "rhLINES"
// (Line), and per key table t (F: full keys, N: without N and Q, S: skeletons) "rh<t>kc" and
// "rh<t>ko" (key text and offsets), "rh<t>rc" and "rh<t>ro" (reversed keys), "rh<t>fw" and
// "rh<t>bw" (ids by key and by reversed key), "rh<t>fi" and "rh<t>me" (members), and for F
// "rhFpl" (each key's plain members), "rhFml", "rhFmf" and "rhFmt" (the members' lines copied,
// where each key's begin, and the text they point into: IndexData::member_lines).
#include "rhyme/indexdata.h"
#include "rhyme/ranking.h"
#include "rhyme/rhymeindex.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace tovanel::rhyme {

using detail::IndexData;
using detail::KeyTable;
using detail::KeyText;
using detail::Line;

namespace {

// Lines are written and mapped as they lie in memory; the image's format version and byte
// order mark guard the rest.
static_assert(std::is_trivially_copyable_v<Line>);
static_assert(sizeof(Line) == 24 && alignof(Line) == 4);
static_assert(offsetof(Line, cost) == 8 && offsetof(Line, surface_length) == 16 &&
              offsetof(Line, flags) == 22);

struct IndexMeta {
  std::uint32_t line_size;
  std::uint32_t has_costs_file;  // 0: made without one
  // The commonness file's: where its stat is the same, its bytes need no hashing.
  dictionary::FileIdentity costs;
  std::uint64_t costed;
  std::uint64_t sound_lines;
  std::uint64_t text_size;
  // What the lines' flags mean: kLineFlags of the program that wrote them.
  std::uint64_t line_flags;
};
static_assert(std::is_trivially_copyable_v<IndexMeta> && sizeof(IndexMeta) == 88);

// Raised when a flag of Line is added or changes its meaning: the lines of an index written
// before would lack it.  2: Line::kMarked.
constexpr std::uint64_t kLineFlags = 2;

constexpr std::string_view kMeta = "rhMETA";
constexpr std::string_view kWarning = "rhWARN";
constexpr std::string_view kLines = "rhLINES";

std::string TableTag(char table, const char* field) { return std::string("rh") + table + field; }

template <typename T>
std::string_view BytesOf(std::span<const T> items) {
  return {reinterpret_cast<const char*>(items.data()), items.size_bytes()};
}

void AddTable(dictionary::ImageContents& contents, char t, const KeyTable& table) {
  contents.AddSection(TableTag(t, "kc"), BytesOf(table.keys.chars));
  contents.AddSection(TableTag(t, "ko"), table.keys.offsets);
  contents.AddSection(TableTag(t, "rc"), BytesOf(table.reversed.chars));
  contents.AddSection(TableTag(t, "ro"), table.reversed.offsets);
  contents.AddSection(TableTag(t, "fw"), table.forward);
  contents.AddSection(TableTag(t, "bw"), table.backward);
  contents.AddSection(TableTag(t, "fi"), table.first);
  contents.AddSection(TableTag(t, "me"), table.members);
  if (!table.plain.empty()) contents.AddSection(TableTag(t, "pl"), table.plain);
}

// The full table's members' lines, key by key in the order of the reversed keys, over a text
// of their own (see IndexData::member_lines): what a query reads of each line, side by side.
void AddMemberCopy(dictionary::ImageContents& contents, const IndexData& data) {
  const KeyTable& full = *data.keys;
  std::vector<Line> lines;
  lines.reserve(full.members.size());
  std::vector<std::uint32_t> member_first(full.keys.size());
  std::u16string text;
  for (const std::uint32_t key : full.backward) {
    member_first[key] = static_cast<std::uint32_t>(lines.size());
    for (std::uint32_t m = full.first[key]; m < full.first[key + 1]; ++m) {
      const detail::LineView view = data.LineAt(full.members[m]);
      const std::u16string_view reading = view.Reading();
      const std::u16string_view sound = detail::SoundOf(view);
      const std::u16string_view pronunciation = sound == reading ? std::u16string_view() : sound;
      Line copy = *view.line;
      copy.start = static_cast<std::uint32_t>(text.size());
      copy.reading_offset =
          static_cast<std::uint16_t>(view.line->surface_length + 1 + pronunciation.size() + 1);
      text.append(view.Surface()).append(1, u',').append(pronunciation).append(1, u',');
      text.append(reading);
      lines.push_back(copy);
    }
  }
  contents.AddOwnedSection(TableTag('F', "mf"),
                           std::string(BytesOf(std::span<const std::uint32_t>(member_first))),
                           sizeof(std::uint32_t));
  contents.AddOwnedSection(TableTag('F', "ml"), std::string(BytesOf(std::span<const Line>(lines))),
                           sizeof(Line));
  contents.AddOwnedSection(TableTag('F', "mt"),
                           std::string(BytesOf(std::span<const char16_t>(text))), sizeof(char16_t));
}

// Both run over every table at each start: without an early exit the loops vectorise.
bool Ascending(std::span<const std::uint32_t> values) {
  unsigned drops = 0;
  for (std::size_t i = 1; i < values.size(); ++i) drops |= values[i] < values[i - 1] ? 1u : 0u;
  return drops == 0;
}

bool AllBelow(std::span<const std::uint32_t> values, std::size_t bound) {
  std::uint32_t top = 0;
  for (const std::uint32_t value : values) top = std::max(top, value);
  return values.empty() || top < bound;
}

std::optional<KeyText> MappedKeys(const dictionary::DictionaryImage& image, std::string chars_tag,
                                  std::string offsets_tag) {
  const auto chars = image.Section(chars_tag);
  const auto offsets = image.SectionOf<std::uint32_t>(offsets_tag);
  if (!chars || !offsets || offsets->empty() || !Ascending(*offsets) ||
      offsets->back() > chars->size()) {
    return std::nullopt;
  }
  return KeyText{std::span<const char>(chars->data(), chars->size()), *offsets};
}

// A key table over the image's sections, checked so that no look-up reads outside them;
// null when anything is missing or out of place. `member_bound`: what every member is below.
std::unique_ptr<KeyTable> MappedTable(const dictionary::DictionaryImage& image, char t,
                                      std::size_t member_bound, bool with_plain = false) {
  auto table = std::make_unique<KeyTable>();
  const auto keys = MappedKeys(image, TableTag(t, "kc"), TableTag(t, "ko"));
  const auto reversed = MappedKeys(image, TableTag(t, "rc"), TableTag(t, "ro"));
  const auto forward = image.SectionOf<std::uint32_t>(TableTag(t, "fw"));
  const auto backward = image.SectionOf<std::uint32_t>(TableTag(t, "bw"));
  const auto first = image.SectionOf<std::uint32_t>(TableTag(t, "fi"));
  const auto members = image.SectionOf<std::uint32_t>(TableTag(t, "me"));
  if (!keys || !reversed || !forward || !backward || !first || !members) return nullptr;
  const std::size_t count = keys->size();
  if (reversed->size() != count || forward->size() != count || backward->size() != count ||
      first->size() != count + 1 || !AllBelow(*forward, count) || !AllBelow(*backward, count) ||
      first->front() != 0 || first->back() != members->size() || !Ascending(*first) ||
      !AllBelow(*members, member_bound)) {
    return nullptr;
  }
  if (with_plain) {
    const auto plain = image.SectionOf<std::uint32_t>(TableTag(t, "pl"));
    if (!plain || plain->size() != count) return nullptr;
    unsigned over = 0;
    for (std::size_t k = 0; k < count; ++k)
      over |= (*plain)[k] > (*first)[k + 1] - (*first)[k] ? 1u : 0u;
    if (over != 0) return nullptr;
    table->plain = *plain;
  }
  table->keys = *keys;
  table->reversed = *reversed;
  table->forward = *forward;
  table->backward = *backward;
  table->first = *first;
  table->members = *members;
  return table;
}

struct Offered {
  std::mutex mutex;
  std::optional<dictionary::DictionaryImage> image;
};

Offered& TheOffered() {
  static Offered offered;
  return offered;
}

}  // namespace

void RhymeIndex::OfferImage(const dictionary::DictionaryImage& image) {
  Offered& offered = TheOffered();
  const std::lock_guard lock(offered.mutex);
  offered.image = image;
}

std::shared_ptr<const RhymeIndex> RhymeIndex::FromOfferedImage(const dictionary::SharedText& text,
                                                               const std::string& costs_path) {
  std::optional<dictionary::DictionaryImage> image;
  {
    Offered& offered = TheOffered();
    const std::lock_guard lock(offered.mutex);
    image = offered.image;
  }
  if (!image || !(image->Text() == text)) return nullptr;
  // Opened for its search text: the index's sections are filled in here, off the window's
  // start.
  FillInForQueries(*image);
  return FromImage(*image, costs_path);
}

bool RhymeIndex::IsIndexSection(std::string_view tag) { return tag.starts_with("rh"); }

void RhymeIndex::FillInForQueries(const dictionary::DictionaryImage& image) {
  // The lines themselves are read through their copy.
  image.ForEachSection([&](std::string_view tag, std::string_view, std::uint32_t) {
    if (IsIndexSection(tag) && tag != kLines) image.FillIn(tag);
  });
}

bool RhymeIndex::AddToImage(dictionary::ImageContents& contents) const {
  const IndexData& data = *m_data;
  if (!data.whole) return false;
  IndexMeta meta{};
  meta.line_size = sizeof(Line);
  meta.line_flags = kLineFlags;
  meta.has_costs_file = data.costs_file ? 1 : 0;
  if (data.costs_file) meta.costs = *data.costs_file;
  meta.costed = data.costed;
  meta.sound_lines = data.sound_lines;
  meta.text_size = data.text->size();
  contents.AddOwnedSection(kMeta, std::string(reinterpret_cast<const char*>(&meta), sizeof meta),
                           sizeof meta);
  contents.AddSection(kWarning, data.commonness_warning);
  contents.AddSection(kLines, data.lines);
  AddTable(contents, 'F', *data.keys);
  AddTable(contents, 'N', *data.keys_without_nq);
  AddTable(contents, 'S', *data.skeletons);
  AddMemberCopy(contents, data);
  return true;
}

bool RhymeIndex::KeepInImage(const dictionary::ImageCache& images, const std::string& path,
                             const dictionary::FileIdentity& source,
                             const dictionary::DictionaryImage* image,
                             std::span<const std::uint32_t> ranks) const noexcept {
  if (m_data->image) return false;
  try {
    std::vector<std::uint32_t> line_starts;
    dictionary::ImageContents contents;
    // The image's own sections go along when they are sound; else they are made anew.
    if (image != nullptr && image->CheckSearchSections()) {
      image->ForEachSection([&](std::string_view tag, std::string_view, std::uint32_t size) {
        if (IsIndexSection(tag)) return;
        const std::optional<std::string_view> bytes = image->Section(tag, size);
        if (!bytes) throw dictionary::DamagedImage(image->Path());
        contents.AddSection(tag, *bytes, size);
      });
    } else {
      contents = dictionary::SearchTextContents(*m_data->text, line_starts, ranks);
    }
    return AddToImage(contents) && images.Write(path, source, contents);
  } catch (...) {
    // No image then: the next start builds the index again.
    return false;
  }
}

std::shared_ptr<const RhymeIndex> RhymeIndex::FromImage(const dictionary::DictionaryImage& image,
                                                        const std::string& costs_path) {
  const auto meta_bytes = image.Section(kMeta, sizeof(IndexMeta));
  const auto warning = image.Section(kWarning);
  const auto lines = image.SectionOf<Line>(kLines);
  if (!meta_bytes || meta_bytes->size() != sizeof(IndexMeta) || !warning || !lines) return nullptr;
  IndexMeta meta;
  std::memcpy(&meta, meta_bytes->data(), sizeof meta);
  auto data = std::make_unique<IndexData>();
  data->text = image.Text();
  const std::u16string_view text = *data->text;
  if (meta.line_size != sizeof(Line) || meta.line_flags != kLineFlags ||
      meta.text_size != text.size())
    return nullptr;

  // The costs folded into the lines count only with the very file they came from: one not
  // changed since (by its stat), else one of the same bytes.
  std::optional<dictionary::FileIdentity> costs =
      costs_path.empty() ? std::nullopt : dictionary::StatFile(costs_path);
  if (meta.has_costs_file != (costs ? 1 : 0)) return nullptr;
  const bool unchanged = costs && dictionary::UnchangedSince(meta.costs, *costs, image.WrittenNs());
  if (costs && !unchanged) {
    costs = dictionary::IdentifyFile(costs_path);
    if (!costs || costs->size != meta.costs.size || costs->hash != meta.costs.hash) return nullptr;
  } else if (costs) {
    costs->hash = meta.costs.hash;
  }

  data->keys = MappedTable(image, 'F', lines->size(), true);
  if (!data->keys) return nullptr;
  const std::size_t key_count = data->keys->keys.size();
  const auto member_lines = image.SectionOf<Line>(TableTag('F', "ml"));
  const auto member_first = image.SectionOf<std::uint32_t>(TableTag('F', "mf"));
  const auto member_text = image.SectionOf<char16_t>(TableTag('F', "mt"));
  if (!member_lines || !member_first || !member_text ||
      member_lines->size() != data->keys->members.size() || member_first->size() != key_count) {
    return nullptr;
  }
  unsigned outside = 0;
  for (std::size_t k = 0; k < key_count; ++k) {
    const std::uint64_t end =
        std::uint64_t{(*member_first)[k]} + data->keys->first[k + 1] - data->keys->first[k];
    outside |= end > member_lines->size() ? 1u : 0u;
  }
  if (outside != 0) return nullptr;
  data->member_first = *member_first;
  // Like the lines, the copies are checked by their checksum only: their text is read through
  // substr.
  data->member_lines = *member_lines;
  data->member_text = std::u16string_view(member_text->data(), member_text->size());
  data->keys_without_nq = MappedTable(image, 'N', key_count);
  data->skeletons = MappedTable(image, 'S', key_count);
  if (!data->keys_without_nq || !data->skeletons) return nullptr;
  // The lines' bytes are those written (their section's checksum); their offsets go unchecked
  // beyond that: their text is read through substr, which a line out of place cannot lead
  // outside the text.
  data->lines = *lines;
  data->commonness_warning = std::string(*warning);
  data->costed = meta.costed;
  data->sound_lines = meta.sound_lines;
  data->whole = true;
  data->costs_file = costs;
  data->image = image;
  return std::make_shared<const RhymeIndex>(std::move(data));
}

}  // namespace tovanel::rhyme
