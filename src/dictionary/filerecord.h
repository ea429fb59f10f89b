// What a dictionary file was last found to be, kept in the image cache folder, so that a later
// run that finds the very same file takes its identity (size, mtime, hash) from the record
// instead of reading and hashing every byte of it before each search.
//
// "The very same file" is told by its device, inode, size, mtime and ctime together. Every
// change of a file's bytes or of its mtime sets its ctime to the time of the change, and no
// program can set a ctime back, so a file that still has the recorded ctime still has the
// recorded bytes. A change within the clock tick of the last one could leave the ctime as it
// was; hence a record is only made of a file whose ctime lies in an earlier tick than the end
// of the read, and by default 2 s earlier (a margin for clocks set back a little).
#pragma once

#include "dictionary/dictionaryimage.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tovanel::dictionary {

class FileRecords {
 public:
  // `folder` ends with "/" or is "" (no records: every identity is hashed).
  explicit FileRecords(std::string folder,
                       std::chrono::nanoseconds settle = std::chrono::seconds(2))
      : m_folder(std::move(folder)), m_settle(settle) {}

  // The identity the record of `path` holds when the file is still the one recorded.
  std::optional<FileIdentity> Recorded(const std::string& path) const;

  // Records that the file at `path`, whose stat (StatFile) was `before` when its bytes were
  // read, has `identity`, when the file is still so and settled. Never throws; a record that
  // cannot be written only means hashing next time.
  void Record(const std::string& path, const FileIdentity& before,
              const FileIdentity& identity) const noexcept;

  // Recorded, else the file hashed (IdentifyFile) and recorded.
  std::optional<FileIdentity> Identify(const std::string& path) const;

  // Where the record of `path` lies; "" without a folder or when the path cannot be resolved.
  std::string RecordPath(const std::string& path) const;

 private:
  std::string m_folder;
  std::chrono::nanoseconds m_settle;
};

}  // namespace tovanel::dictionary
