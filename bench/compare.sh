#!/usr/bin/env bash
# Whole-process comparison on the full dictionary: `tovanel-cli search --no-sort` against
# `grep -P` and `rg --pcre2` over a UTF-8 copy of the same dictionary, all given the same
# final pattern (taken from `tovanel-cli pattern`). Checks that all find the same number of
# lines and prints the median wall time of each and the tool's ratio to each peer.
#
# usage: bench/compare.sh [BUILD_DIR]          (default: build/release of the source tree)
#        RUNS=N bench/compare.sh ...           timed runs per command (default 11)
#        SAMPLES=DIR bench/compare.sh ...      also append every timing (ns) to DIR/<case>.tool,
#                                              .grep and .rg, and the counts to DIR/<case>.counts
# Needs BUILD_DIR/bin/tovanel-cli (an optimised build) and the dictionary that
# scripts/build-dictionary writes beside it.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

samples=${SAMPLES:-}

require_files "$cli" "$dictionary"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# grep -P's "$" matches before LF only, while the tool's multi-line "$" also matches before
# CR LF: the copy drops the CRs, so the same pattern selects the same lines in both.
iconv -f CP932 -t UTF-8 "$dictionary" | tr -d '\r' > "$work/dictionary.txt"
export LC_ALL=C.UTF-8  # grep -P then matches code points, as the tool matches UTF-16 units
# rg's PCRE2 mode matches code points whatever the locale; one thread, as grep and the
# tool's matching over one file.
rg=(rg --pcre2 --no-config --threads 1 --no-line-number --no-filename --color never)



status=0
header='%8s %8s %8s %9s %9s %9s %6s %6s  %s\n'
printf "$header" "tool" "grep" "rg" "tool ms" "grep ms" "rg ms" "/grep" "/rg" "case"
compare() {
  local key=$1 name=$2 body=$3
  local pattern tool_count grep_count rg_count
  pattern=$("$cli" pattern -- "$body")
  tool_count=$("$cli" search --no-sort --dictionary "$dictionary" -- "$body" 2>&1 >/dev/null |
               sed -n 's/^Tovanel \([0-9]*\) items found\.$/\1/p')
  grep_count=$(grep -cP -- "$pattern" "$work/dictionary.txt" || true)
  rg_count=$("${rg[@]}" -c -- "$pattern" "$work/dictionary.txt" || true)
  rg_count=${rg_count:-0}
  : > "$work/tool.ns"
  : > "$work/grep.ns"
  : > "$work/rg.ns"
  # Alternating runs, each writing its lines to a file: grep would stop at the first match
  # if it saw /dev/null, and the two should pay for their output alike.
  "$cli" search --no-sort --dictionary "$dictionary" -- "$body" > "$work/out" 2>/dev/null
  grep -P -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
  "${rg[@]}" -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
  for ((i = 0; i < runs; i++)); do
    local t0 t1 t2 t3
    t0=$(now)
    "$cli" search --no-sort --dictionary "$dictionary" -- "$body" > "$work/out" 2>/dev/null
    t1=$(now)
    grep -P -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
    t2=$(now)
    "${rg[@]}" -- "$pattern" "$work/dictionary.txt" > "$work/out" || true
    t3=$(now)
    echo $((t1 - t0)) >> "$work/tool.ns"
    echo $((t2 - t1)) >> "$work/grep.ns"
    echo $((t3 - t2)) >> "$work/rg.ns"
  done
  local tool_ms grep_ms rg_ms
  tool_ms=$(median_ms < "$work/tool.ns")
  grep_ms=$(median_ms < "$work/grep.ns")
  rg_ms=$(median_ms < "$work/rg.ns")
  printf "$header" "$tool_count" "$grep_count" "$rg_count" "$tool_ms" "$grep_ms" "$rg_ms" \
         "$(ratio "$tool_ms" "$grep_ms")" "$(ratio "$tool_ms" "$rg_ms")" "$key $name"
  if [ "$tool_count" != "$grep_count" ] || [ "$tool_count" != "$rg_count" ]; then
    echo "  counts differ for pattern $pattern" >&2
    status=1
  fi
  if [ -n "$samples" ]; then
    local peer
    for peer in tool grep rg; do cat "$work/$peer.ns" >> "$samples/$key.$peer"; done
    echo "$tool_count $grep_count $rg_count" >> "$samples/$key.counts"
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

quick_body() { "$cli" body --mode "$1" -- "$2"; }

compare P1 "OUEん" "OUEん"
compare P2 "ん, mode 1 (ends with)" "$(quick_body 1 ん)"
compare P3 "そう, mode 0 (begins)" "$(quick_body 0 そう)"
compare P4 "かな, mode 2 (contains)" "$(quick_body 2 かな)"
compare P5 "[^,]*? (every line)" "[^,]*?"
compare P6 "ん, mode 12 (4 chars)" "$(quick_body 12 ん)"
echo "/grep, /rg = tool / peer median wall time over $runs runs; below 1 means the tool is faster"
exit $status
