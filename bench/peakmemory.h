// The process's peak and present resident memory, which the window benchmarks report with
// their times.
#pragma once

#include <fstream>
#include <string>

namespace tovanel::bench {

// A field of /proc/self/status in kilobytes ("VmHWM:", "VmRSS:"); 0 when missing.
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

// VmHWM: the most resident memory the process has had, in kilobytes.
inline long PeakResidentKilobytes() { return StatusKilobytes("VmHWM:"); }

// VmRSS: the resident memory now, in kilobytes.
inline long ResidentKilobytes() { return StatusKilobytes("VmRSS:"); }

}  // namespace tovanel::bench
