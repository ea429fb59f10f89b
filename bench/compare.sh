#!/usr/bin/env bash
# Whole-process comparison on the full dictionary: `tovanel-cli search --no-sort` against
# `grep -P` over a UTF-8 copy of the same dictionary, both given the same final pattern
# (taken from `tovanel-cli pattern`). Checks that both find the same number of lines and
# prints the median wall time of each and their ratio.
#
# usage: bench/compare.sh [BUILD_DIR]          (default: build/release of the source tree)
#        RUNS=N bench/compare.sh ...           timed runs per command (default 11)
# Needs BUILD_DIR/bin/tovanel-cli (an optimised build) and the dictionary that
# scripts/build-dictionary writes beside it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
cli=$build/bin/tovanel-cli
dictionary=$build/bin/dic/naist-jdic_sjis.csv
runs=${RUNS:-11}

for needed in "$cli" "$dictionary"; do
  if [ ! -e "$needed" ]; then
    echo "compare.sh: $needed is missing (build tovanel-cli, then scripts/build-dictionary)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# grep -P's "$" matches before LF only, while the tool's multi-line "$" also matches before
# CR LF: the copy drops the CRs, so the same pattern selects the same lines in both.
iconv -f CP932 -t UTF-8 "$dictionary" | tr -d '\r' > "$work/dictionary.txt"
export LC_ALL=C.UTF-8  # grep -P then matches code points, as the tool matches UTF-16 units

now() { date +%s%N; }

# Median of the numbers on stdin (nanoseconds), in milliseconds with one decimal.
median_ms() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f", m / 1e6 }'
}

status=0
printf '%8s %8s %10s %10s %7s  %s\n' "tool" "grep" "tool ms" "grep ms" "ratio" "case"
compare() {
  local name=$1 body=$2
  local pattern tool_count grep_count
  pattern=$("$cli" pattern -- "$body")
  tool_count=$("$cli" search --no-sort --dictionary "$dictionary" -- "$body" 2>&1 >/dev/null |
               sed -n 's/^Tovanel \([0-9]*\) items found\.$/\1/p')
  grep_count=$(grep -cP -- "$pattern" "$work/dictionary.txt" || true)
  : > "$work/tool.ns"
  : > "$work/grep.ns"
  # Alternating runs, each writing its lines to a file: grep would stop at the first match
  # if it saw /dev/null, and the two should pay for their output alike.
  "$cli" search --no-sort --dictionary "$dictionary" -- "$body" > "$work/out" 2>/dev/null
  grep -P -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
  for ((i = 0; i < runs; i++)); do
    local t0 t1 t2
    t0=$(now)
    "$cli" search --no-sort --dictionary "$dictionary" -- "$body" > "$work/out" 2>/dev/null
    t1=$(now)
    grep -P -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
    t2=$(now)
    echo $((t1 - t0)) >> "$work/tool.ns"
    echo $((t2 - t1)) >> "$work/grep.ns"
  done
  local tool_ms grep_ms
  tool_ms=$(median_ms < "$work/tool.ns")
  grep_ms=$(median_ms < "$work/grep.ns")
  printf '%8s %8s %10s %10s %7s  %s\n' "$tool_count" "$grep_count" "$tool_ms" "$grep_ms" \
         "$(awk -v a="$tool_ms" -v b="$grep_ms" 'BEGIN { printf "%.2f", a / b }')" "$name"
  if [ "$tool_count" != "$grep_count" ]; then
    echo "  counts differ for pattern $pattern" >&2
    status=1
  fi
}

quick_body() { "$cli" body --mode "$1" -- "$2"; }

compare "OUEん" "OUEん"
compare "ん, mode 1 (ends with)" "$(quick_body 1 ん)"
compare "そう, mode 0 (begins)" "$(quick_body 0 そう)"
compare "かな, mode 2 (contains)" "$(quick_body 2 かな)"
compare "[^,]*? (every line)" "[^,]*?"
compare "ん, mode 12 (4 chars)" "$(quick_body 12 ん)"
echo "ratio = tool / grep median wall time over $runs runs; below 1 means the tool is faster"
exit $status
