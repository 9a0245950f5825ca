#!/bin/sh
# Configures a clang build with the fuzz targets in BUILD_DIR, builds them and runs each one
# for SECONDS (20 by default). Exits non-zero when a target fails to build or finds a crash;
# the crashing input is left in BUILD_DIR/fuzz/artifacts/.
#
#   fuzz/smoke.sh BUILD_DIR [SECONDS]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build=$1
seconds=${2:-20}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$source_dir" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVEXO_FUZZ=ON >/dev/null
cmake --build "$build" --target kalvexo_fuzzers -j2

status=0
found=0
mkdir -p "$build/fuzz/artifacts"
for target in "$build"/fuzz/*_fuzz; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    found=$((found + 1))
    name=$(basename "$target")
    corpus="$build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    # Seeds kept in the source tree (fuzz/corpus/<target>, written by fuzz/corpus/make_seeds.py)
    # are read but never written.
    seeds=""
    [ -d "$source_dir/fuzz/corpus/$name" ] && seeds="$source_dir/fuzz/corpus/$name"
    echo "== $name: $seconds s"
    # shellcheck disable=SC2086
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz/artifacts/$name-" -print_final_stats=1 \
        "$corpus" $seeds 2>"$build/fuzz/$name.log"; then
        grep -E '^stat::number_of_executed_units' "$build/fuzz/$name.log" || true
        echo "== $name: no crash"
    else
        tail -n 40 "$build/fuzz/$name.log"
        echo "== $name: FAILED (see $build/fuzz/$name.log)"
        status=1
    fi
done

if [ "$found" -eq 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi
exit $status
