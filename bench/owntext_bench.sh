#!/bin/sh
# The user's own text at 1 MB, 100 MB and 1 GB: the first line and the resumption near the end,
# each in a process of its own, with the peak memory of each. See bench/README.md.
#
#   bench/owntext_bench.sh [BUILD_DIR]
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build}
runs=${KALVEXO_BENCH_RUNS:-5}
sizes=${KALVEXO_BENCH_SIZES:-"1 100 1024"}

cmake --build "$build" --target owntext_bench -j2 >/dev/null
bench=$build/bin/owntext_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvexo-owntext.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf '%-8s %14s %10s %14s %10s\n' size "first ms" "RSS KiB" "resume ms" "RSS KiB"
worst=0
base_rss=
max_rss=0
for mb in $sizes; do
    file=$work/text-$mb.txt
    last=$("$bench" make "$file" "$mb")
    cat "$file" >/dev/null  # every run starts from the page cache
    : >"$work/first"
    : >"$work/resume"
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$bench" first "$file" >>"$work/first"
        "$bench" resume "$file" "$last" >>"$work/resume"
        i=$((i + 1))
    done
    first_ms=$(cut -d' ' -f1 "$work/first" | median)
    first_rss=$(cut -d' ' -f2 "$work/first" | median)
    resume_ms=$(cut -d' ' -f1 "$work/resume" | median)
    resume_rss=$(cut -d' ' -f2 "$work/resume" | median)
    printf '%-8s %14s %10s %14s %10s\n' "${mb} MB" "$first_ms" "$first_rss" "$resume_ms" "$resume_rss"
    base_rss=${base_rss:-$first_rss}
    for r in $first_rss $resume_rss; do
        [ "$r" -gt "$max_rss" ] && max_rss=$r
    done
    for t in $first_ms $resume_ms; do
        worst=$(awk -v a="$worst" -v b="$t" 'BEGIN { print (b > a) ? b : a }')
    done
    rm -f "$file"
done
echo "slowest line: $worst ms (target <= 100 ms)"
echo "peak memory: largest $max_rss KiB against $base_rss KiB at the smallest size" \
    "(target: within 1 MiB, memory flat)"
