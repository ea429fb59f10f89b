// The rhyme index of one loaded dictionary: every line's sound key, with the distinct keys
// sorted forwards (head look-up) and reversed (tail look-up), and the query over it that
// filters, groups by reading and ranks. Built once per dictionary; queried from any thread.
#pragma once

#include "rhyme/query.h"
#include "rhyme/rhymeerror.h"

#include "dictionary/commonness.h"  // CommonnessFilePath: where the costs file lies
#include "dictionary/dictionaryimage.h"
#include "dictionary/sharedtext.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace tovanel::rhyme {

namespace detail {
struct IndexData;
}
class PhraseTable;

enum class MatchKind { Tail, Head, Exact };

struct RhymeOptions {
  MatchKind kind = MatchKind::Tail;
  int morae = 0;  // N of tail N / head N; 0 = the whole query key
  bool ignore_nq = false;
  // Today's order and matching: no soft mora passed over, more matching morae first, and
  // by default the whole query key.
  bool strict = false;
  bool written_ei = false;           // エイ as written (e i), not as the long e it sounds
  int min_morae = 0, max_morae = 0;  // 0 = unbounded
  bool proper = false;               // let proper nouns in
  bool forms = false;                // let conjugated forms in
  bool vulgar = false;               // let marked words in (vulgar, slurs)
  bool pairs = false;                // two-word rhymes instead of single words
  // Words that sound like the whole query (soundslike.h) instead of rhymes: kind, morae,
  // ignore_nq, strict and pairs count for nothing.
  bool like = false;
  std::size_t limit = 0;  // 0 = no limit
};

// Rows a list shows unless told otherwise.
inline constexpr std::size_t kListRows = 100;

// The options of a list as every front end asks for it (tovanel-cli rhyme, the 韻検索 tab, the
// lyric sheet's panel): what was chosen, with `rows` as the limit where none was chosen (0:
// every row). Front ends that choose alike get the same list, row for row.
RhymeOptions ListOptions(RhymeOptions chosen, std::size_t rows = kListRows);

struct RhymeResult {
  std::u16string reading;  // hiragana; for a pair: both readings joined by a space
  std::string key;
  int mora_count = 0;
  int matching = 0;                      // matching morae
  std::vector<std::u16string> surfaces;  // most common first; for a pair: the two surfaces
  std::optional<long> cost;              // lowest (summed for a pair); nullopt when unknown
  int score = 0;                         // see score.h; the lower of the two for a pair
};

struct RhymeAnswer {
  std::vector<RhymeResult> results;
  std::size_t total = 0;  // before the limit
};

class RhymeIndex {
 public:
  // Built once per loaded dictionary (UTF-16 dictionary text, every line ending CR LF) and the
  // optional commonness file ("" or a missing file: no costs, ranking by the other criteria).
  // The index keeps the text alive. Thread-safe to query from several threads once built.
  // `model`: how エイ sounds in the lines (mora.h); queries must be read alike.
  static std::shared_ptr<const RhymeIndex> Build(dictionary::SharedText dictionary_text,
                                                 const std::string& costs_path,
                                                 SoundModel model = SoundModel::kSpoken);
  // Build that gives up soon after `stop` is requested (a window closing, a new dictionary)
  // and then gives null.
  static std::shared_ptr<const RhymeIndex> Build(dictionary::SharedText dictionary_text,
                                                 const std::string& costs_path,
                                                 std::stop_token stop,
                                                 SoundModel model = SoundModel::kSpoken);

  // An index of only the lines that can answer this one query with these options, for a tool
  // that asks once: Search with the same query and options answers as on the full index, in
  // a fraction of the build time. Any other query may miss lines.
  static std::shared_ptr<const RhymeIndex> BuildFor(dictionary::SharedText dictionary_text,
                                                    const std::string& costs_path,
                                                    const QueryAnalysis& query,
                                                    const RhymeOptions& options);

  // BuildFor straight from the dictionary file's Shift-JIS bytes, as read: the lines are told
  // apart and their last two fields read without decoding the file, and only the lines kept
  // are decoded. Lines split and end as the dictionary store's rules say.
  static std::shared_ptr<const RhymeIndex> BuildForShiftJis(std::string_view dictionary_bytes,
                                                            const std::string& costs_path,
                                                            const QueryAnalysis& query,
                                                            const RhymeOptions& options);

  // The index kept in a dictionary image (made by AddToImage), its tables mapped, not copied:
  // it answers every query as Build over the image's text with `costs_path` would. Null when
  // the image keeps none, or one made with another commonness file than the one at
  // `costs_path` now (compared by size and hash; "" or a missing file is no file).
  static std::shared_ptr<const RhymeIndex> FromImage(const dictionary::DictionaryImage& image,
                                                     const std::string& costs_path);
  // Fills in the pages of what a query of the index kept in `image` reads (its tables and its
  // copy of the lines, not the text), for an image opened with dictionary::Filling::kAsRead.
  static void FillInForQueries(const dictionary::DictionaryImage& image);
  // From now on, Build over this image's text (spoken) answers from the index the image keeps,
  // when it keeps a valid one: a window that loaded its dictionary from an image gets its
  // index at once. One image at a time; a later one replaces it.
  static void OfferImage(const dictionary::DictionaryImage& image);

  // Adds the index's sections to `contents`, for an image of the text it was built over;
  // false (nothing added) for an index an image cannot keep: one of BuildFor or of the
  // written model. The sections point into the index, which must outlive the write.
  bool AddToImage(dictionary::ImageContents& contents) const;
  // Whether the image's section `tag` is one of the rhyme index's.
  static bool IsIndexSection(std::string_view tag);
  // Writes the image of the dictionary at `path` (of identity `source`, whose text this index
  // was built over) anew with this index in it, so that the next start takes it from there:
  // the other sections of `image` where the text came from one, else the text's own (with the
  // sort ranks `ranks`, when there are any). False, with nothing written, for an index mapped
  // from an image already, one an image cannot keep, or a failed write.
  bool KeepInImage(const dictionary::ImageCache& images, const std::string& path,
                   const dictionary::FileIdentity& source, const dictionary::DictionaryImage* image,
                   std::span<const std::uint32_t> ranks = {}) const noexcept;

  // Single words, best first: more matching morae (tail: final, head: leading), then lower
  // cost (unknown last), then a mora count closer to the query's, then the reading in the
  // Japanese collation, then dictionary order. With options.pairs, two-word phrases that end
  // in the query key (or its last N morae), the likeliest phrase first (pairs.h), made of the
  // data folder's phrase list (PhraseTable::ForProcess).
  // An empty answer is no error; these are (RhymeError): a query without morae, a mora range
  // upside down, N beyond the query's morae, a dictionary where no line has a sound.
  RhymeAnswer Search(const QueryAnalysis& query, const RhymeOptions& options) const;
  // The same with the pairs made of `phrases`.
  RhymeAnswer Search(const QueryAnalysis& query, const RhymeOptions& options,
                     const PhraseTable& phrases) const;

  // Lines with a sound (in the whole dictionary, also for BuildFor), and how many of the
  // lines kept found their cost.
  std::size_t SoundLineCount() const;
  std::size_t CostedLineCount() const;
  // Why the commonness file was not used though it exists ("ファイル … は大きすぎます…"),
  // or "": the index then ranks without it.
  const std::string& CommonnessWarning() const;

  explicit RhymeIndex(std::unique_ptr<const detail::IndexData> data);
  ~RhymeIndex();

 private:
  static std::shared_ptr<const RhymeIndex> FromOfferedImage(const dictionary::SharedText& text,
                                                            const std::string& costs_path);
  std::unique_ptr<const detail::IndexData> m_data;
};

}  // namespace tovanel::rhyme
