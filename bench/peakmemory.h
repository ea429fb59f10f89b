// The process's resident memory, now and at its peak, which the window benchmarks report
// with their times.
#pragma once

#include <fstream>
#include <string>

namespace tovanel::bench {

// A memory figure of /proc/self/status in kilobytes, e.g. "VmRSS:"; 0 when it is missing.
inline long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == field) {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// VmRSS: the resident memory now.
inline long ResidentKilobytes() { return StatusKilobytes("VmRSS:"); }

// VmHWM: the most resident memory the process has had.
inline long PeakResidentKilobytes() { return StatusKilobytes("VmHWM:"); }

}  // namespace tovanel::bench
