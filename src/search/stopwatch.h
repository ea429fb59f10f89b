// A monotonic stopwatch for the timings that --stats and the benchmarks report.
#pragma once

#include <chrono>

namespace tovanel::search {

class Stopwatch {
 public:
  // Milliseconds since the last lap (or the start).
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - m_last).count();
    m_last = now;
    return ms;
  }

 private:
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

}  // namespace tovanel::search
