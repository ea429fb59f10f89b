// The process's peak resident memory, which the window benchmarks report with their times.
#pragma once

#include <fstream>
#include <string>

namespace tovanel::bench {

// VmHWM: the most resident memory the process has had, in kilobytes.
inline long PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

}  // namespace tovanel::bench
