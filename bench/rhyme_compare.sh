#!/usr/bin/env bash
# Whole-process comparison on the full dictionary: `tovanel-cli rhyme` against its peer,
# `tovanel-cli search` with a hand-written regular expression for the same sound over the
# pronunciation field (prefix "^.*?,(", suffix "),[^,]*,$": the field before the reading).
# Rounds are interleaved (rhyme, search, rhyme, ...) so that a busy machine slows both alike;
# prints each one's median wall time, the ratio rhyme / search and both result counts.
#
# usage: bench/rhyme_compare.sh [BUILD_DIR]     (default: build/release of the source tree)
#        RUNS=N bench/rhyme_compare.sh ...      timed rounds per case (default 11)
# Needs BUILD_DIR/bin/tovanel-cli (an optimised build) and the dictionary and its .cost file
# that scripts/build-dictionary writes beside it.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_files "$cli" "$dictionary" "${dictionary%.csv}.cost"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
count() { sed -n 's/^Tovanel \([0-9]*\) items found\.$/\1/p'; }

header='%9s %9s %6s %8s %8s  %s\n'
printf "$header" "rhyme ms" "search ms" "ratio" "rhymes" "lines" "case"
compare() {
  local name=$1 body=$2
  shift 2
  local rhyme=("$cli" rhyme "$@")
  local search=("$cli" search --prefix '^.*?,(' --suffix '),[^,]*,$' -- "$body")
  local rhymes lines
  rhymes=$("${rhyme[@]}" 2>&1 >/dev/null | count)
  lines=$("${search[@]}" 2>&1 >/dev/null | count)
  : > "$work/rhyme.ns"
  : > "$work/search.ns"
  for ((i = 0; i < runs; i++)); do
    local t0 t1 t2
    t0=$(now)
    "${rhyme[@]}" > "$work/out" 2>/dev/null
    t1=$(now)
    "${search[@]}" > "$work/out" 2>/dev/null
    t2=$(now)
    echo $((t1 - t0)) >> "$work/rhyme.ns"
    echo $((t2 - t1)) >> "$work/search.ns"
  done
  local rhyme_ms search_ms
  rhyme_ms=$(median_ms < "$work/rhyme.ns")
  search_ms=$(median_ms < "$work/search.ns")
  printf "$header" "$rhyme_ms" "$search_ms" "$(ratio "$rhyme_ms" "$search_ms")" "$rhymes" "$lines" "$name"
}

# The key of each case, spelled as a search body: O/A/E are the vowel classes, ョ and ャ the
# small kana that end a mora, ー a long vowel.
compare "ラーメン (text, tail aaeN)" '[^,]*?(?:A|ャ)ーEン' ラーメン
compare "ooeN key, tail" '[^,]*?(?:O|ョ)ーEン' ooeN
compare "東京 (text, tail 2: oo)" '[^,]*?(?:O|ョ)ー' --tail 2 東京
compare "oooo key, exact, tsv, all" '(?:O|ョ)ー(?:O|ョ)ー' --exact --all --format tsv oooo
echo "ratio = rhyme / search median wall time over $runs interleaved rounds; below 1: rhyme is faster"
