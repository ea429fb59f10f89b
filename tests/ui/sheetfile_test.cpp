// The lyric sheet's file without a window: every encoding and line break read and written
// back byte for byte, binary files refused, the lock and the change stamp.
#include "ui/sheetfile.h"

#include "dictionary/encoding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tovanel::ui {
namespace {

// "夜明け前の街で\n君を待っていた\n" in each encoding, and odd line breaks.
struct RoundTrip {
  // Becomes the end of the gtest test name, so it may hold only letters, digits and underscores
  // and must be unique in the suite.
  const char* name;
  std::string bytes;
  SheetEncoding encoding;
  bool crlf;
  // Exactly one closing line break is counted here rather than in the text: "a\n\n\nb\n\n" gives
  // "a\n\n\nb\n" and true.
  bool final_newline;
  // Breaks are plain \n here even when the bytes hold \r\n; the crlf flag alone brings the \r
  // back.
  std::u16string text;
};

class SheetRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(SheetRoundTrip, ReadsAndWritesBackTheSameBytes) {
  const RoundTrip& c = GetParam();
  const SheetText sheet = DecodeSheet(c.bytes);
  EXPECT_EQ(sheet.text, c.text);
  EXPECT_EQ(sheet.format.encoding, c.encoding);
  EXPECT_EQ(sheet.format.crlf, c.crlf);
  EXPECT_EQ(sheet.format.final_newline, c.final_newline);
  // The byte order mark has no field in RoundTrip, so this comparison is the only check that the
  // format remembers it.
  EXPECT_EQ(EncodeSheet(sheet.text, sheet.format), c.bytes);
}

const std::u16string kVerse = u"夜明け前の街で\n君を待っていた";

std::string In(const char* encoding, std::u16string_view text) {
  // The result is dereferenced unchecked: every character passed in must have a code in the
  // encoding.
  return *dictionary::TryEncode(text, encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SheetRoundTrip,
    testing::Values(
        RoundTrip{"utf8", In("UTF-8", kVerse + u"\n"), SheetEncoding::kUtf8, false, true, kVerse},
        RoundTrip{"utf8_crlf", In("UTF-8", u"夜明け前の街で\r\n君を待っていた\r\n"),
                  SheetEncoding::kUtf8, true, true, kVerse},
        RoundTrip{"utf8_no_final", In("UTF-8", kVerse), SheetEncoding::kUtf8, false, false, kVerse},
        RoundTrip{"utf8_bom", "\xEF\xBB\xBF" + In("UTF-8", kVerse + u"\n"), SheetEncoding::kUtf8,
                  false, true, kVerse},
        RoundTrip{"sjis", In("windows-31j", kVerse + u"\n"), SheetEncoding::kShiftJis, false, true,
                  kVerse},
        RoundTrip{"sjis_crlf", In("windows-31j", u"夜明け前の街で\r\n君を待っていた\r\n"),
                  SheetEncoding::kShiftJis, true, true, kVerse},
        // Short texts that ICU cannot place: the encoding that reads as Japanese wins.
        RoundTrip{"sjis_short", In("windows-31j", u"ラーメン\n"), SheetEncoding::kShiftJis, false,
                  true, u"ラーメン"},
        RoundTrip{"eucjp", In("EUC-JP", kVerse + u"\n"), SheetEncoding::kEucJp, false, true,
                  kVerse},
        RoundTrip{"eucjp_short", In("EUC-JP", u"ラーメン\n"), SheetEncoding::kEucJp, false, true,
                  u"ラーメン"},
        RoundTrip{"empty_lines_kept", "a\n\n\nb\n\n", SheetEncoding::kUtf8, false, true,
                  u"a\n\n\nb\n"}),
    [](const testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

TEST(SheetFile, RefusesBinaryAndUnknownBytes) {
  // The first sample needs its explicit length of 10, since it ends in NUL bytes that would
  // otherwise cut it short. Its literal is split after \x7F because the E would be read as another
  // hex digit.
  for (const std::string& bytes :
       {std::string("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    10),
        std::string("abc\x01\x02\x03"), std::string("\x89PNG\r\n\x1A\n", 8),
        std::string("\xFF\xFE\xFD\xFC\x80\x80")}) {
    EXPECT_THROW(DecodeSheet(bytes), SheetFileError) << bytes;
  }
}

TEST(SheetFile, AnEmptyFileIsANewSheet) {
  const SheetText sheet = DecodeSheet("");
  EXPECT_TRUE(sheet.text.empty());
  EXPECT_EQ(sheet.format, SheetFormat{});
  // An empty sheet must give no bytes at all, so reading and saving an empty file leaves it empty.
  EXPECT_EQ(EncodeSheet(u"", sheet.format), "");
}

TEST(SheetFile, TextWithoutACodeInTheEncodingIsNotWritten) {
  SheetFormat format;
  format.encoding = SheetEncoding::kShiftJis;
  // One character without a code fails the whole text; nothing is dropped or replaced.
  EXPECT_FALSE(EncodeSheet(u"ラーメン🍜", format).has_value());
  // ① is a windows-31j extension, absent from plain Shift_JIS.
  EXPECT_TRUE(EncodeSheet(u"ラーメン～①", format).has_value());
}

TEST(SheetFile, ALockIsHeldOnceAtATime) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string folder = testing::TempDir() + "/locks" + std::to_string(::getpid());
  {
    const SheetLock first(folder, "/songs/yoake.txt");
    EXPECT_TRUE(first.Taken());
    // The same path is refused even within one process, while another path in the same folder
    // stays free.
    const SheetLock second(folder, "/songs/yoake.txt");
    EXPECT_FALSE(second.Taken());
    EXPECT_TRUE(second.HeldElsewhere());
    const SheetLock other(folder, "/songs/other.txt");
    EXPECT_TRUE(other.Taken());
  }
  // The block's end has destroyed the first lock, which must release the path. This temporary is
  // gone before the folder is removed.
  EXPECT_TRUE(SheetLock(folder, "/songs/yoake.txt").Taken());
  std::filesystem::remove_all(folder);
}

TEST(SheetFile, AStampChangesWithTheFile) {
  const std::string path = testing::TempDir() + "/stamp" + std::to_string(::getpid());
  EXPECT_FALSE(StampOf(path).exists);
  // The temporary stream closes at the end of the statement, so the byte is in the file before the
  // stamp is taken.
  std::ofstream(path) << "a";
  const FileStamp before = StampOf(path);
  EXPECT_TRUE(before.exists);
  EXPECT_EQ(StampOf(path), before);
  // Rewriting with two bytes changes the size as well, even if both writes fall in one tick of the
  // file clock.
  std::ofstream(path) << "ab";
  EXPECT_NE(StampOf(path), before);
  std::filesystem::remove(path);
}

TEST(SheetFile, FirstLine) {
  // The blank first line is skipped, and the ideographic spaces are trimmed from both ends.
  EXPECT_EQ(FirstLine(u"\n　夜明け前の街で　\n君を"), u"夜明け前の街で");
  // The limit counts the characters kept; the ellipsis comes on top, making four.
  EXPECT_EQ(FirstLine(u"abcdef", 3), u"abc…");
  EXPECT_EQ(FirstLine(u" \n\t\n"), u"");
}

}  // namespace
}  // namespace tovanel::ui
