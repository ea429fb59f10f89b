#!/usr/bin/env bash
# The speed goals in one run on the full dictionary, each figure next to its peer measured
# in the same run, and a table: goal, measured, peer, ratio, limit, pass or fail.
#
#   1  search phase in process (one execution, every match read with its first group)
#      against grep -P's whole process on a UTF-8 copy, per pattern: ratio at most 0.35
#   2  tovanel-cli search --no-sort, whole process, against grep -P: ratio at most 1
#   3  sorting every line of the dictionary as result lines: under 400 ms;
#      tovanel-cli search '[^,]*?' (sorted), whole process: under 1500 ms
#   4  the window offscreen, quick-search click to results painted and final caption set,
#      sort on: P1 under 100 ms, P5 under 1000 ms
#   5  start-up to a window that answers with the dictionary loaded: under 500 ms, timed
#      as startup_probe's whole process offscreen and on a virtual X server, and as the
#      real program from launch to its window mapped on that server; peak resident memory
#      then: under 250 MB
# The goals of the prepared dictionary image (the image beside the dictionary, as
# scripts/build-dictionary leaves it):
#   6  tovanel-cli search --no-sort, whole process, at most 0.5 x grep -P and 0.5 x rg --pcre2
#      for every pattern, 0.7 x for the every-line pattern P5
#   7  tovanel-cli rhyme ラーメン, whole process: under 40 ms, and at most 0.3 x the search
#      for the same sound over the pronunciation field
#   8  the window: launch to mapped under 250 ms (Xvfb); the first rhyme result after the
#      rhyme tab is shown under 100 ms (window_benchmark's cold R1); peak resident memory at
#      start-up under 120 MB, after the sorted every-line search (and the rhyme cases) under
#      250 MB
#   9  the first run, which converts the file and writes the image, at most 1.1 x today's
#      run without an image (--no-image), P1 --no-sort, paired runs
#  10  sorted as fast as unsorted: sorting every line at most 60 ms; tovanel-cli's sorted
#      every-line search at most grep -P's time on it (runs paired, the median of their
#      ratios); the window's click to screen at most 25 ms for P1 and 350 ms for P5; peak
#      resident memory after the window's six quick searches at most 300 MB
#  11  the lyric sheet of 300 lines (window_benchmark, offscreen), 30 keys 20 ms apart: each
#      key's text painted (the echo), and its analysis shown with the margin painted (the
#      colours), in under 16 ms at the median and under 33 ms at worst; the peer is the
#      same keys in an empty sheet
#
# Goals 1 and 2 come from interleaved rounds of bench/compare.sh and search_benchmark, so
# that a burst of load on the machine falls on both sides; each figure is the median of
# every sample of every round.
#
# usage: bench/goals.sh [BUILD_DIR]     (default: build/release of the source tree)
#        ROUNDS=3 RUNS=5 REPS=3 bench/goals.sh ...
#          ROUNDS  interleaved rounds for goals 1 and 2
#          RUNS    whole-process runs per command and round (compare.sh)
#          REPS    search_benchmark repetitions per round
# Exit status 1 when the tools disagree on a count or a measurement could not be made; the
# goals' verdicts are in the table.
# Needs an optimised build with TOVANEL_BENCH=ON (tovanel-cli, search_benchmark, and with
# the GUI window_benchmark and startup_probe), the dictionary from scripts/build-dictionary,
# grep, rg and hyperfine; Xvfb and xdotool for the extra start-up figure of the real program.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
bin=$build/bin
dictionary=$bin/dic/naist-jdic_sjis.csv
rounds=${ROUNDS:-3}
runs=${RUNS:-5}
reps=${REPS:-3}

for needed in "$bin/tovanel-cli" "$bin/search_benchmark" "$dictionary"; do
  if [ ! -e "$needed" ]; then
    echo "goals.sh: $needed is missing (build with -DTOVANEL_BENCH=ON, then" \
         "scripts/build-dictionary $build)" >&2
    exit 1
  fi
done
for tool in grep rg hyperfine; do
  command -v "$tool" > /dev/null || { echo "goals.sh: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/samples"
export QT_QPA_PLATFORM=offscreen

now() { date +%s%N; }
median() {  # of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Until the image file exists and no temporary file of it is left beside it (at most 60 s).
wait_for_image() {
  local image=$1 i
  for ((i = 0; i < 6000; i++)); do
    if [ -e "$image" ] && ! compgen -G "$(dirname "$image")/.$(basename "$image").*" > /dev/null; then
      return 0
    fi
    sleep 0.01
  done
  echo "goals.sh: no image $image after a minute" >&2
  status=1
}
# pass when value <= limit
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "pass" : "FAIL" }'; }

# The rows of search_benchmark's CSV for one benchmark, the repetitions only (no aggregates).
# Prints "real_time matches".
bench_rows() {
  awk -F, -v want="\"$1/real_time\"" '
    NR == 1 || $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
    $1 == want { print $3, (("\"matches\"" in column) ? $column["\"matches\""] : "") }' \
    "$2"
}

keys=(P1 P2 P3 P4 P5 P6)
declare -A bench_name=([P1]=P1_OUEn [P2]=P2_ends_n [P3]=P3_begins_sou [P4]=P4_contains_kana
                       [P5]=P5_every_line [P6]=P6_4chars_n)

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
load_at_start=$(load_average)

echo "== goals 1 and 2: $rounds interleaved rounds (compare.sh $runs runs, search_benchmark" \
     "$reps repetitions each)"
: > "$work/search.csv"
status=0
for ((round = 1; round <= rounds; round++)); do
  echo "-- round $round: whole processes"
  RUNS=$runs SAMPLES=$work/samples "$root/bench/compare.sh" "$build" || status=1
  echo "-- round $round: search phase in process"
  "$bin/search_benchmark" --benchmark_filter='^(search|plain)/' \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=false \
    --benchmark_format=csv 2> /dev/null >> "$work/search.csv"
done

echo "== goal 3: sorting, and the sorted every-line search in the CLI"
# One call per group: the CSV output wants the same counters in every row.
: > "$work/rest.csv"
for group in sort run load; do
  "$bin/search_benchmark" --benchmark_filter="^$group/" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=false --benchmark_format=csv 2> /dev/null >> "$work/rest.csv"
done
: > "$work/sorted.ns"
# Each sorted run is paired with a grep -P run over a UTF-8 copy without CRs (as in
# compare.sh), so that a burst of load falls on both.
iconv -f CP932 -t UTF-8 "$dictionary" | tr -d '\r' > "$work/dictionary.txt"
every_line=$("$bin/tovanel-cli" pattern -- '[^,]*?')
: > "$work/sorted-grep.ns"
"$bin/tovanel-cli" search --dictionary "$dictionary" -- '[^,]*?' > "$work/out" 2> /dev/null
for ((i = 0; i < runs * rounds; i++)); do
  t0=$(now)
  "$bin/tovanel-cli" search --dictionary "$dictionary" -- '[^,]*?' > "$work/out" 2> /dev/null
  t1=$(now)
  LC_ALL=C.UTF-8 grep -P -- "$every_line" "$work/dictionary.txt" > "$work/out" || true
  t2=$(now)
  echo $((t1 - t0)) >> "$work/sorted.ns"
  echo $((t2 - t1)) >> "$work/sorted-grep.ns"
done
echo "tovanel-cli search --stats '[^,]*?' (one run):"
"$bin/tovanel-cli" search --stats --dictionary "$dictionary" -- '[^,]*?' 2>&1 > /dev/null |
  sed 's/^/  /'

echo "== goal 7: rhyme ラーメン against the search for its sound, interleaved"
rhyme_cmd=("$bin/tovanel-cli" rhyme --dictionary "$dictionary" ラーメン)
sound_cmd=("$bin/tovanel-cli" search --dictionary "$dictionary" --prefix '^.*?,(' \
           --suffix '),[^,]*,$' -- '[^,]*?(?:A|ャ)ーEン')
"${rhyme_cmd[@]}" > "$work/out" 2> /dev/null
"${sound_cmd[@]}" > "$work/out" 2> /dev/null
: > "$work/rhyme.ns"
: > "$work/sound.ns"
for ((i = 0; i < runs * rounds; i++)); do
  t0=$(now)
  "${rhyme_cmd[@]}" > "$work/out" 2> /dev/null
  t1=$(now)
  "${sound_cmd[@]}" > "$work/out" 2> /dev/null
  t2=$(now)
  echo $((t1 - t0)) >> "$work/rhyme.ns"
  echo $((t2 - t1)) >> "$work/sound.ns"
done

echo "== goal 9: the first run (converting, writing the image) against --no-image, paired"
p1_body=OUEん
# The image as scripts/build-dictionary left it (with the rhyme index), put back afterwards.
cp -p "$dictionary.img" "$work/image.img"
: > "$work/first.ns"
: > "$work/plain.ns"
for ((i = 0; i < runs * rounds; i++)); do
  rm -f "$dictionary.img"
  t0=$(now)
  "$bin/tovanel-cli" search --no-sort --dictionary "$dictionary" -- "$p1_body" > "$work/out" 2> /dev/null
  t1=$(now)
  # The image is written by a process of its own after the run: let it finish untimed, so
  # that it takes nothing from the peer's run.
  wait_for_image "$dictionary.img"
  t1b=$(now)
  "$bin/tovanel-cli" search --no-image --no-sort --dictionary "$dictionary" -- "$p1_body" \
    > "$work/out" 2> /dev/null
  t2=$(now)
  echo $((t1 - t0)) >> "$work/first.ns"
  echo $((t2 - t1b)) >> "$work/plain.ns"
done
wait_for_image "$dictionary.img"
if [ ! -s "$dictionary.img" ]; then
  echo "goals.sh: the first run wrote no image beside $dictionary" >&2
  status=1
fi
# In writes of 2 MiB, as the program writes it: the page cache then holds it in pieces that
# map as huge pages (a copy in small writes would leave every later run its small pages).
dd if="$work/image.img" of="$dictionary.img.tmp" bs=2M status=none
mv "$dictionary.img.tmp" "$dictionary.img"

window_ok=false
if [ -x "$bin/window_benchmark" ] && [ -x "$bin/startup_probe" ]; then
  window_ok=true
  echo "== goal 4: the window offscreen, $((runs * rounds)) clicks per search after a cold one"
  "$bin/window_benchmark" "$((runs * rounds))" 2> "$work/window.err" | tee "$work/window.txt" ||
    { cat "$work/window.err" >&2; status=1; }

  echo "== goal 5: start-up, whole process"
  # The probe builds and shows the window, loading the dictionary, and exits when its event
  # loop answers; offscreen it leaves out the display server.
  hyperfine --style basic --warmup 2 --runs "$((runs * rounds))" --output null \
    --export-csv "$work/startup.csv" "$bin/startup_probe" > /dev/null 2>&1
  /usr/bin/time -f '%M' -o "$work/startup.rss" "$bin/startup_probe" > "$work/startup.txt" 2> /dev/null
  cat "$work/startup.txt"

  if command -v Xvfb > /dev/null && command -v xdotool > /dev/null && [ -x "$bin/tovanel" ]; then
    display=""
    for n in $(seq 90 120); do
      if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    if [ -n "$display" ]; then
      Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 50); do
        DISPLAY=$display xdotool getmouselocation > /dev/null 2>&1 && break
        sleep 0.1
      done
      # The same probe drawing on a virtual X server.
      DISPLAY=$display QT_QPA_PLATFORM=xcb hyperfine --style basic --warmup 2 \
        --runs "$((runs * rounds))" --output null --export-csv "$work/startup-x.csv" \
        "$bin/startup_probe" > /dev/null 2>&1
      # The real program, timed from launch until its window is mapped: the window is built
      # (dictionary loaded) before it is shown. The polling competes for the CPU.
      : > "$work/launch.ns"
      for ((i = 0; i < runs + 2; i++)); do
        t0=$(now)
        DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin/tovanel" > "$work/launch.out" 2>&1 &
        app=$!
        deadline=$((t0 + 20 * 1000000000))
        shown=true
        until DISPLAY=$display xdotool search --onlyvisible --pid "$app" > /dev/null 2>&1; do
          if ! kill -0 "$app" 2> /dev/null || [ "$(now)" -gt "$deadline" ]; then
            shown=false
            break
          fi
        done
        t1=$(now)
        kill "$app" 2> /dev/null || true
        app_status=0
        wait "$app" 2> /dev/null || app_status=$?
        if ! $shown; then
          echo "goals.sh: tovanel showed no window under Xvfb (exit status $app_status):" >&2
          sed 's/^/  /' "$work/launch.out" >&2
          status=1
        elif [ "$i" -gt 1 ]; then  # the first two runs warm the caches
          echo $((t1 - t0)) >> "$work/launch.ns"
        fi
      done
    fi
  fi
fi

# ---------------------------------------------------------------------------------------
echo
echo "== counts (tool grep rg per compare run; search_benchmark matches)"
for key in "${keys[@]}"; do
  counts=$(sort -u "$work/samples/$key.counts" | tr '\n' ' ')
  in_process=$(bench_rows "search/${bench_name[$key]}" "$work/search.csv" | awk '{ print $2 }' |
               sort -u | tr '\n' ' ')
  plain=$(bench_rows "plain/${bench_name[$key]}" "$work/search.csv" | awk '{ print $2 }' |
          sort -u | tr '\n' ' ')
  echo "$key: $counts| tuned $in_process| plain $plain"
  read -r tool_count _ <<< "$(head -n 1 "$work/samples/$key.counts")"
  if [ "$in_process" != "$tool_count " ] || [ "$plain" != "$tool_count " ]; then
    echo "  the in-process match counts differ from the tool's" >&2
    status=1
  fi
done

echo
echo "load average (1, 5, 15 min) at the start: $load_at_start; at the end: $(load_average);" \
     "$(nproc) processors"

row() { printf '%-34s %12s %22s %7s %9s  %s\n' "$@"; }
echo
row "goal" "measured" "peer" "ratio" "limit" "result"
declare -A grep_ms rg_ms tool_ms
for key in "${keys[@]}"; do
  grep_ms[$key]=$(awk '{ print $1 / 1e6 }' "$work/samples/$key.grep" | median)
  rg_ms[$key]=$(awk '{ print $1 / 1e6 }' "$work/samples/$key.rg" | median)
  tool_ms[$key]=$(awk '{ print $1 / 1e6 }' "$work/samples/$key.tool" | median)
done
for key in "${keys[@]}"; do
  search=$(bench_rows "search/${bench_name[$key]}" "$work/search.csv" | awk '{ print $1 }' | median)
  r=$(ratio "$search" "${grep_ms[$key]}")
  row "1 search phase $key" "$search ms" "grep -P ${grep_ms[$key]} ms" "$r" "<= 0.35" \
      "$(verdict "$r" 0.35)"
done
for key in "${keys[@]}"; do
  r=$(ratio "${tool_ms[$key]}" "${grep_ms[$key]}")
  row "2 tovanel-cli --no-sort $key" "${tool_ms[$key]} ms" "grep -P ${grep_ms[$key]} ms" "$r" \
      "<= 1.00" "$(verdict "$r" 1)"
done
sort_ms=$(bench_rows "sort/P5_result_lines" "$work/rest.csv" | awk '{ print $1 }' | median)
row "3 sort every line" "$sort_ms ms" "-" "-" "< 400 ms" "$(verdict "$sort_ms" 399.99)"
sorted_ms=$(awk '{ print $1 / 1e6 }' "$work/sorted.ns" | median)
row "3 tovanel-cli P5 sorted" "$sorted_ms ms" "grep -P ${grep_ms[P5]} ms" \
    "$(ratio "$sorted_ms" "${grep_ms[P5]}")" "< 1500 ms" "$(verdict "$sorted_ms" 1499.99)"
if $window_ok; then
  for key in P1 P5; do
    limit=$([ "$key" = P1 ] && echo 100 || echo 1000)
    ms=$(awk -v n="${bench_name[$key]}" '$1 == n { print $2 }' "$work/window.txt")
    row "4 window click to screen $key" "$ms ms" "-" "-" "< $limit ms" \
        "$(verdict "${ms:-1e18}" "$limit")"
  done
  start_ms=$(awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/startup.csv")
  row "5 start-up (probe, offscreen)" "$start_ms ms" "-" "-" "< 500 ms" \
      "$(verdict "$start_ms" 499.99)"
  if [ -s "$work/startup-x.csv" ]; then
    start_ms=$(awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/startup-x.csv")
    row "5 start-up (probe, Xvfb)" "$start_ms ms" "-" "-" "< 500 ms" \
        "$(verdict "$start_ms" 499.99)"
  fi
  if [ -s "${work}/launch.ns" ]; then
    launch_ms=$(awk '{ print $1 / 1e6 }' "$work/launch.ns" | median)
    row "5 start-up (tovanel, Xvfb, mapped)" "$launch_ms ms" "-" "-" "< 500 ms" \
        "$(verdict "$launch_ms" 499.99)"
  fi
  rss_mb=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/startup.rss")
  row "5 peak memory at start-up" "$rss_mb MB" "-" "-" "< 250 MB" "$(verdict "$rss_mb" 249.99)"
fi
for key in "${keys[@]}"; do
  limit=$([ "$key" = P5 ] && echo 0.70 || echo 0.50)
  r=$(ratio "${tool_ms[$key]}" "${grep_ms[$key]}")
  row "6 image: --no-sort $key / grep" "${tool_ms[$key]} ms" "grep -P ${grep_ms[$key]} ms" "$r" \
      "<= $limit" "$(verdict "$r" "$limit")"
  r=$(ratio "${tool_ms[$key]}" "${rg_ms[$key]}")
  row "6 image: --no-sort $key / rg" "${tool_ms[$key]} ms" "rg ${rg_ms[$key]} ms" "$r" \
      "<= $limit" "$(verdict "$r" "$limit")"
done
rhyme_ms=$(awk '{ print $1 / 1e6 }' "$work/rhyme.ns" | median)
sound_ms=$(awk '{ print $1 / 1e6 }' "$work/sound.ns" | median)
row "7 rhyme ラーメン" "$rhyme_ms ms" "-" "-" "< 40 ms" "$(verdict "$rhyme_ms" 39.99)"
r=$(ratio "$rhyme_ms" "$sound_ms")
row "7 rhyme ラーメン / search" "$rhyme_ms ms" "search $sound_ms ms" "$r" "<= 0.30" \
    "$(verdict "$r" 0.30)"
if $window_ok; then
  if [ -s "${work}/launch.ns" ]; then
    row "8 start-up (tovanel, Xvfb, mapped)" "$launch_ms ms" "-" "-" "< 250 ms" \
        "$(verdict "$launch_ms" 249.99)"
  fi
  cold_ms=$(awk '$1 == "R1_tail_ramen" { print $4 }' "$work/window.txt")
  row "8 first rhyme after the tab" "$cold_ms ms" "-" "-" "< 100 ms" \
      "$(verdict "${cold_ms:-1e18}" 99.99)"
  row "8 peak memory at start-up" "$rss_mb MB" "-" "-" "< 120 MB" "$(verdict "$rss_mb" 119.99)"
  peak_mb=$(sed -n 's/^peak resident after these searches: \([0-9.]*\) MB$/\1/p' "$work/window.txt")
  row "8 peak memory after the searches" "$peak_mb MB" "-" "-" "< 250 MB" \
      "$(verdict "${peak_mb:-1e18}" 249.99)"
fi
first_ms=$(awk '{ print $1 / 1e6 }' "$work/first.ns" | median)
plain_ms=$(awk '{ print $1 / 1e6 }' "$work/plain.ns" | median)
r=$(ratio "$first_ms" "$plain_ms")
row "9 first run P1 / --no-image" "$first_ms ms" "--no-image $plain_ms ms" "$r" "<= 1.10" \
    "$(verdict "$r" 1.10)"
sorted_grep_ms=$(awk '{ print $1 / 1e6 }' "$work/sorted-grep.ns" | median)
paired=$(paste "$work/sorted.ns" "$work/sorted-grep.ns" | awk '{ print 100 * $1 / $2 }' | median |
         awk '{ printf "%.2f", $1 / 100 }')
row "10 sort every line" "$sort_ms ms" "-" "-" "<= 60 ms" "$(verdict "$sort_ms" 60)"
row "10 tovanel-cli P5 sorted, paired" "$sorted_ms ms" "grep -P $sorted_grep_ms ms" \
    "$paired" "<= 1.00" "$(verdict "$paired" 1)"
if $window_ok; then
  for key in P1 P5; do
    limit=$([ "$key" = P1 ] && echo 25 || echo 350)
    ms=$(awk -v n="${bench_name[$key]}" '$1 == n { print $2 }' "$work/window.txt")
    row "10 window click to screen $key" "$ms ms" "-" "-" "<= $limit ms" \
        "$(verdict "${ms:-1e18}" "$limit")"
  done
  searches_mb=$(sed -n 's/^peak resident after the quick searches: \([0-9.]*\) MB$/\1/p' \
                "$work/window.txt")
  row "10 peak memory after the searches" "${searches_mb:-?} MB" "-" "-" "<= 300 MB" \
      "$(verdict "${searches_mb:-1e18}" 300)"
fi
if $window_ok; then
  # "median M ms, worst W ms" of one figure of one sheet case.
  sheet_figures() {
    sed -n "s/^$1 .* $2 median *\([0-9.]*\) ms, worst *\([0-9.]*\) ms.*/\1 \2/p" "$work/window.txt"
  }
  for figure in echo colours; do
    read -r median worst <<< "$(sheet_figures sheet_300_lines "$figure")"
    read -r peer_median peer_worst <<< "$(sheet_figures sheet_empty "$figure")"
    row "11 sheet 300 lines, $figure median" "${median:-?} ms" "empty ${peer_median:-?} ms" \
        "$(ratio "${median:-0}" "${peer_median:-1}")" "< 16 ms" "$(verdict "${median:-1e18}" 15.99)"
    row "11 sheet 300 lines, $figure worst" "${worst:-?} ms" "empty ${peer_worst:-?} ms" \
        "$(ratio "${worst:-0}" "${peer_worst:-1}")" "< 33 ms" "$(verdict "${worst:-1e18}" 32.99)"
  done
fi

echo
echo "for reference (medians, ms): the search phase tuned and with the plain engine; the whole"
echo "processes of tovanel-cli --no-sort and rg --pcre2"
printf '%-4s %9s %9s %12s %9s %8s\n' "" "tuned" "plain" "tovanel-cli" "rg" "cli/rg"
for key in "${keys[@]}"; do
  tuned=$(bench_rows "search/${bench_name[$key]}" "$work/search.csv" | awk '{ print $1 }' | median)
  plain=$(bench_rows "plain/${bench_name[$key]}" "$work/search.csv" | awk '{ print $1 }' | median)
  printf '%-4s %9s %9s %12s %9s %8s\n' "$key" "$tuned" "$plain" "${tool_ms[$key]}" \
         "${rg_ms[$key]}" "$(ratio "${tool_ms[$key]}" "${rg_ms[$key]}")"
done
for name in sort/P5_collation run/P5_sorted load/DictionaryStore_Load load/LoadSearchText; do
  printf '%-26s %9s\n' "$name" "$(bench_rows "$name" "$work/rest.csv" | awk '{ print $1 }' | median)"
done
if $window_ok; then
  grep '^peak resident' "$work/window.txt" || true
fi
exit $status
