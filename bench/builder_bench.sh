#!/usr/bin/env bash
# Word-base builder benchmark. Builds a Russian base from a generated text of 100 MB, once in
# Windows-1251 and once in UTF-8, and times `LC_ALL=C wc -w` on the same file in the same run,
# alternating the two; then the cost of the per-line progress call (a no-op against a little
# work per line), and the peak memory of a build from a 1 GB file that is one single line.
#
# Usage: bench/builder_bench.sh [BUILD_DIR]     (default build-bench in this checkout)
#   KALVEXO_BENCH_RUNS=N    counted runs of each command (default 3; the median is reported)
#   KALVEXO_BENCH_MB=N      size of the texts (default 100)
#   KALVEXO_BENCH_LINE_MB=N size of the single-line file (default 1024)
#   TMPDIR                  where the texts and bases go (default /tmp; needs about 2.5 GB)
# The build time is the builder's own (BuildWordBase from call to return); wc's is from start to
# exit. Exits 0 when the measurement
# worked, whether or not the targets were met.

set -euo pipefail

readonly RUNS="${KALVEXO_BENCH_RUNS:-3}"
readonly TEXT_MB="${KALVEXO_BENCH_MB:-100}"
readonly LINE_MB="${KALVEXO_BENCH_LINE_MB:-1024}"
readonly TIME_TARGET=2.0  # build / wc -w, at most

src_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$src_dir/build-bench}"
# The fonts the set-up installs and no others, as on a fresh machine (KALVEXO_BENCH_FONTS to change).
export FONTCONFIG_FILE="${KALVEXO_BENCH_FONTS:-$src_dir/scripts/fontconfig/setup-fonts.conf}"

die() {
    echo "builder_bench.sh: $*" >&2
    exit 1
}

[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || die "KALVEXO_BENCH_RUNS must be a positive number"

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    echo "Configuring $build_dir ..."
    cmake -S "$src_dir" -B "$build_dir" -G Ninja >/dev/null || die "configuring failed"
fi
echo "Building builder_bench in $build_dir ..."
cmake --build "$build_dir" --target builder_bench -j2 >"$build_dir/builder-bench-build.log" 2>&1 ||
    { tail -30 "$build_dir/builder-bench-build.log" >&2; die "build failed"; }
bench="$(find "$build_dir" -name builder_bench -type f -perm -u+x -print -quit)"
[[ -x "$bench" ]] || die "no builder_bench in $build_dir"

work="$(mktemp -d "${TMPDIR:-/tmp}/kalvexo-builder-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

echo "Generating texts of $TEXT_MB MB and a line of $LINE_MB MB in $work ..."
"$bench" text "$work/text-cp1251.txt" "$TEXT_MB" cp1251 || die "cannot write the text"
"$bench" text "$work/text-utf8.txt" "$TEXT_MB" utf8 || die "cannot write the text"
"$bench" line "$work/line.txt" "$LINE_MB" || die "cannot write the line"

# Runs a build and prints its fields: seconds records lines peak_rss_kib.
build() { "$bench" build "$1" "$work" "$2" || die "the build from $1 failed"; }

echo
echo "== A base from $TEXT_MB MB of text, beside LC_ALL=C wc -w (median of $RUNS)"
printf '%-7s %8s %8s %7s %7s %10s %8s\n' text "build s" "wc -w s" ratio "MB/s" records "RSS KiB"
verdict="met"
for encoding in cp1251 utf8; do
    file="$work/text-$encoding.txt"
    size_mb=$(calc "$(stat -c %s "$file") / 1048576")
    cat "$file" >/dev/null  # both start from the page cache
    build_times=()
    wc_times=()
    fields=""
    for ((i = 0; i < RUNS; i++)); do
        start=$(now)
        LC_ALL=C wc -w "$file" >/dev/null
        wc_times+=("$(calc "$(now) - $start")")
        fields=$(build "$file" noop)
        read -r seconds records _ rss <<<"$fields"
        build_times+=("$seconds")
    done
    build_s=$(printf '%s\n' "${build_times[@]}" | median)
    wc_s=$(printf '%s\n' "${wc_times[@]}" | median)
    ratio=$(calc "$build_s / $wc_s")
    printf '%-7s %8s %8s %7s %7s %10s %8s\n' "$encoding" "$build_s" "$wc_s" "$ratio" \
        "$(calc "$size_mb / $build_s")" "$records" "$rss"
    awk "BEGIN { exit !($ratio > $TIME_TARGET) }" && verdict="NOT met"
done
echo "target: build <= ${TIME_TARGET}x wc -w: $verdict"

echo
echo "== The per-line call: a no-op against a little work (clock read, percentage text), cp1251"
noop_times=()
work_times=()
for ((i = 0; i < RUNS; i++)); do
    fields=$(build "$work/text-cp1251.txt" noop)
    noop_times+=("${fields%% *}")
    read -r _ _ lines _ <<<"$fields"
    fields=$(build "$work/text-cp1251.txt" work)
    work_times+=("${fields%% *}")
done
noop_s=$(printf '%s\n' "${noop_times[@]}" | median)
work_s=$(printf '%s\n' "${work_times[@]}" | median)
echo "calls: $lines (source lines and words); no-op: $noop_s s; small work: $work_s s;" \
    "difference per call: $(calc "($work_s - $noop_s) * 1e9 / $lines") ns"

echo
echo "== Memory: peak resident set of a whole build"
read -r _ _ _ small_rss <<<"$(build "$work/text-cp1251.txt" noop)"
read -r line_s _ _ line_rss <<<"$(build "$work/line.txt" noop)"
echo "$TEXT_MB MB text: $small_rss KiB; $LINE_MB MB single line: $line_rss KiB ($line_s s)"
awk "BEGIN { exit !($line_rss < $small_rss + 4096) }" &&
    echo "memory flat: met" || echo "memory flat: NOT met"
