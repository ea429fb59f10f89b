// Whole files in and out: a regular file read in one piece, a file written or replaced
// whole, and the write-all loop under them (the console writes through it too).
#pragma once

#include <string>
#include <string_view>

namespace tovanel::dictionary {

// Reads a whole regular file in one piece. Throws FileOpenError when the file cannot be
// opened or is no regular file (a folder, a FIFO, a device such as /dev/zero, a socket), and
// ReadError when it opened but could not be read to its end.
std::string ReadFileBytes(const std::string& path);

// Writes every byte of `bytes` to `fd`, going on after interruptions and partial writes.
// Gives 0 when all were written, otherwise the errno of the write that failed (EPIPE, ENOSPC…).
int WriteAll(int fd, std::string_view bytes) noexcept;

// How a failed write is worded: kPlain as saving has always said it ("ファイル <path> を
// 作成できません", "ストリームへの書き込みエラー"); kWithReason names the file and the
// system's reason ("ファイル <path> に書き込めません: No space left on device").
enum class Wording { kPlain, kWithReason };

// Creates or empties `path` and writes `bytes` and nothing else. Throws FileCreateError when
// it cannot be created, WriteError when not every byte could be written.
void WriteFile(const std::string& path, std::string_view bytes);

// Replaces `path` with a file holding exactly `bytes`. The bytes go to a temporary file
// in the same folder, which takes the old file's place by a rename only once every byte
// has reached the disk: a failure at any point leaves the earlier file as it was and
// removes the temporary one. The new file gets the mode an ordinary new file would.
// Throws FileCreateError (the temporary file cannot be made, or cannot take the old file's
// place) or WriteError (not every byte could be written), worded as `wording` says.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 Wording wording = Wording::kPlain);

}  // namespace tovanel::dictionary
