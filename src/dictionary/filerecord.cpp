#include "dictionary/filerecord.h"

#include "dictionary/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace tovanel::dictionary {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'N', 'R', 'E', 'C', 'D', '2'};

// The record file: magic, the stat with the hash, and a hash of all that (a record cut short
// or garbled by a crash is no record).
struct RecordBytes {
  char magic[8];
  FileIdentity identity;
  std::uint64_t check;
};

std::uint64_t CheckOf(const RecordBytes& record) {
  return HashBytes(
      std::string_view(reinterpret_cast<const char*>(&record), offsetof(RecordBytes, check)));
}

// The stat part of an identity, as StatFile gives it.
FileIdentity StatPart(FileIdentity identity) {
  identity.hash = 0;
  return identity;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

std::string FileRecords::RecordPath(const std::string& path) const {
  return CacheFileOf(m_folder, path, ".rec");
}

std::optional<FileIdentity> FileRecords::Recorded(const std::string& path) const {
  const std::string record_path = RecordPath(path);
  if (record_path.empty()) return std::nullopt;
  const std::optional<FileIdentity> now = StatFile(path);
  if (!now) return std::nullopt;
  RecordBytes record{};
  const int fd = ::open(record_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const ssize_t got = ::read(fd, &record, sizeof record);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof record) ||
      std::memcmp(record.magic, kMagic, sizeof kMagic) != 0 || record.check != CheckOf(record) ||
      StatPart(record.identity) != *now) {
    return std::nullopt;
  }
  return record.identity;
}

void FileRecords::Record(const std::string& path, const FileIdentity& before,
                         const FileIdentity& identity) const noexcept {
  try {
    const std::string record_path = RecordPath(path);
    if (record_path.empty()) return;
    const std::optional<FileIdentity> now = StatFile(path);
    if (!now || *now != StatPart(before) || now->size != identity.size) return;
    // File times come from the coarse clock (or finer): a change after now gets a ctime of
    // this tick or later, which is never the recorded one if that lies in an earlier tick.
    struct timespec clock {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &clock);
    if (now->ctime_ns + m_settle.count() >= Nanoseconds(clock)) return;  // not settled yet
    RecordBytes record{};
    std::memcpy(record.magic, kMagic, sizeof kMagic);
    record.identity = *now;
    record.identity.hash = identity.hash;
    record.check = CheckOf(record);
    MakeCacheFolder(m_folder);
    std::string temporary = record_path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool ok =
        WriteAll(fd, std::string_view(reinterpret_cast<const char*>(&record), sizeof record)) == 0;
    if (::close(fd) == 0 && ok && ::rename(temporary.c_str(), record_path.c_str()) == 0) return;
    ::unlink(temporary.c_str());
  } catch (...) {
    // No record: the next run hashes.
  }
}

std::optional<FileIdentity> FileRecords::Identify(const std::string& path) const {
  if (std::optional<FileIdentity> recorded = Recorded(path)) return recorded;
  const std::optional<FileIdentity> before = StatFile(path);
  std::optional<FileIdentity> identity = IdentifyFile(path);
  if (before && identity) Record(path, *before, *identity);
  return identity;
}

}  // namespace tovanel::dictionary
