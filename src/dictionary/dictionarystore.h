// The searched dictionary in its three forms: the lines as read (`DictionaryLines`), the
// joined Shift-JIS text (`DictionaryText`), and that text in UTF-16, converted once per
// change, which every search runs over.
#pragma once

#include "dictionary/dictionaryimage.h"
#include "dictionary/sharedtext.h"
#include "dictionary/stringlist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovanel::dictionary {

class DictionaryStore {
 public:
  DictionaryStore();

  // The load at window creation: the lines are emptied first, then the file is loaded and
  // the text joined. On failure the error propagates with both forms empty.
  // With images in use, the search text comes from a valid image of the file's bytes, or is
  // converted and its image written; the Shift-JIS text then stays empty (only the merge
  // sets and reads it). Lines, search text and errors are the same.
  void Load(const std::string& path);

  // Whether Load and the merge use and write dictionary images, and where.
  void UseImages(std::optional<ImageCache> images) { m_images = std::move(images); }
  const std::optional<ImageCache>& Images() const { return m_images; }

  // The lines of the last Load; with an image of a recorded file, read when first asked for.
  const StringList& Lines() const { return LinesLoaded(); }
  StringList& Lines() { return LinesLoaded(); }
  // The lines, for a caller about to replace them all: not read first.
  StringList& LinesToReplace() {
    m_lines_path.clear();
    return m_lines;
  }
  const std::string& Text() const { return m_text; }

  // Replaces the text (and its UTF-16 form); the lines stay as they are.
  void SetText(std::string text);

  // The UTF-16 form of Text(). A search holds on to it, so replacing the dictionary while
  // a search runs leaves that search's text intact.
  SharedText SearchText() const { return m_search_text; }

  // The image the search text of the last Load came from, for its other sections; nothing
  // when it was converted from the file.
  const std::optional<DictionaryImage>& Image() const { return m_image; }
  // The identity of the file the last Load read with images in use, which an image of the
  // search text is written for; nothing without images, after a failed load or once SetText
  // replaced the text.
  const std::optional<FileIdentity>& Source() const { return m_source; }
  // The file Source() is the identity of.
  const std::string& SourcePath() const { return m_source_path; }
  // The text is now that of the file just written at `path` with Text() (the merge's), whose
  // identity is `written`: an image of the text is written for that file from now on.
  void TakeWrittenFile(const std::string& path, const FileIdentity& written);

 private:
  StringList& LinesLoaded() const;

  mutable StringList m_lines;
  mutable std::string m_lines_path;  // the file whose lines are still to be read, or ""
  std::string m_text;
  SharedText m_search_text;
  std::optional<ImageCache> m_images;
  std::optional<DictionaryImage> m_image;
  std::optional<FileIdentity> m_source;
  std::string m_source_path;
};

// Milliseconds spent reading the file (with its line breaks made CR LF) and converting it.
struct LoadTimings {
  double loading = 0;
  double converting = 0;
};

// The search text of a dictionary file's bytes: the lines joined and converted.
SharedText SearchTextOf(std::string_view file_bytes);

// The text a search runs over, straight from a dictionary file: what Load then SearchText()
// give, without keeping the lines or the Shift-JIS text. Throws as Load does.
SharedText LoadSearchText(const std::string& path, LoadTimings* timings = nullptr);

// Adds sections of other layers (the rhyme index's) to an image about to be written.
using MoreSections = std::function<void(ImageContents&)>;

// The image a load could not find, to be written when it suits the caller (after the results
// are out, say), or never.
class PendingImage {
 public:
  bool Empty() const { return !m_images; }
  // Writes it beside the dictionary or in the cache, with the sort ranks when given and the
  // sections `more` adds; false when it could not. Never throws.
  bool Write(std::span<const std::uint32_t> ranks = {},
             const MoreSections& more = {}) const noexcept;

 private:
  friend SharedText LoadSearchText(const std::string&, const ImageCache&, PendingImage&,
                                   LoadTimings*, std::optional<DictionaryImage>*);
  std::optional<ImageCache> m_images;
  std::string m_path;
  FileIdentity m_source;
  SharedText m_text;
};

// Writes the image of the dictionary file just written at `path` with `bytes`, whose search
// text is `text`, with the sort ranks when given: the identity it was written for, or nothing
// when it could not be (or the file is no longer those bytes).
std::optional<FileIdentity> WriteImageOf(const ImageCache& images, const std::string& path,
                                         std::string_view bytes, const SharedText& text,
                                         std::span<const std::uint32_t> ranks = {},
                                         const MoreSections& more = {}) noexcept;

// LoadSearchText through the images: the mapped text of a valid image of the file when
// `images` has one (its loading time is the check of the file's bytes, converting 0), else
// the text decoded from the file, and `pending` then holds its image. Same text, same errors.
// `image`, when given, gets the image the text came from (for its other sections).
SharedText LoadSearchText(const std::string& path, const ImageCache& images, PendingImage& pending,
                          LoadTimings* timings = nullptr,
                          std::optional<DictionaryImage>* image = nullptr);

}  // namespace tovanel::dictionary
