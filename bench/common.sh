# Shared by the whole-process comparisons (sourced): the clock, medians and the check that the
# optimised build and its dictionary are there.

# The optimised build folder (argument 1, default build/release of the source tree), its
# tovanel-cli and dictionary, and the number of timed runs (RUNS, default 11).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
cli=$build/bin/tovanel-cli
dictionary=$build/bin/dic/naist-jdic_sjis.csv
runs=${RUNS:-11}

now() { date +%s%N; }

# Median of the numbers on stdin (nanoseconds), in milliseconds with one decimal.
median_ms() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f", m / 1e6 }'
}

# Stops the calling script when one of the files it needs is missing.
require_files() {
  local needed
  for needed in "$@"; do
    if [ ! -e "$needed" ]; then
      echo "$(basename "$0"): $needed is missing (build tovanel-cli, then scripts/build-dictionary)" >&2
      exit 1
    fi
  done
}
