#!/usr/bin/env bash
# Keystroke benchmark: bench/keystroke_bench typed into the real main window and into a stock Qt
# window that does the same with a key, once on Qt's offscreen platform and once on a private
# Xvfb with the xcb platform; the targets are the ratios of the two:
#   - main window / stock window <= 1.1x for p99 and for CPU per keystroke, each way in and at
#     a human pace;
#   - keyboard on screen on/off <= 1.3x for CPU per keystroke offscreen, <= 1.2x under xcb, and
#     <= 1.2x for p99 on both.
# keystroke_bench prints each ratio with its target and "ok" or "MISSED".
#
# Usage: bench/keystroke.sh [BUILD_DIR] [KEYSTROKES]   (default build-kbench in this checkout, 10000)
#        KALVEXO_BENCH_HUMAN_ONLY=1 runs only the human pace (300 keys, ten a second, sounds off
#        and on; KALVEXO_BENCH_HUMAN_KEYS=N for another count).
#        KALVEXO_BENCH_PANEL_ONLY=1 runs only the keyboard on screen off and on, offscreen and
#        on the Xvfb.
# Exits 0 when both runs measured, whether or not the targets were met; non-zero when the build
# or a run failed.

set -euo pipefail

src_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$src_dir/build-kbench}"
# The fonts the set-up installs and no others, as on a fresh machine (KALVEXO_BENCH_FONTS to change).
export FONTCONFIG_FILE="${KALVEXO_BENCH_FONTS:-$src_dir/scripts/fontconfig/setup-fonts.conf}"
keystrokes="${2:-10000}"

die() {
    echo "keystroke.sh: $*" >&2
    exit 1
}

command -v Xvfb >/dev/null || die "Xvfb is not installed (apt-get install xvfb)"

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    echo "Configuring $build_dir ..."
    cmake -S "$src_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ||
        die "configuring failed"
fi
echo "Building keystroke_bench in $build_dir ..."
cmake --build "$build_dir" --target keystroke_bench -j2 >"$build_dir/keystroke-build.log" 2>&1 ||
    { tail -30 "$build_dir/keystroke-build.log" >&2; die "build failed (log: $build_dir/keystroke-build.log)"; }
bench="$build_dir/bin/keystroke_bench"
[[ -x "$bench" ]] || die "missing $bench after the build"

runtime="$(mktemp -d /tmp/kalvexo-keystroke.XXXXXX)"
XVFB_PID=""
cleanup() {
    [[ -n "$XVFB_PID" ]] && stop_xvfb
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$runtime"

human_only="${KALVEXO_BENCH_HUMAN_ONLY:-}"
panel_only="${KALVEXO_BENCH_PANEL_ONLY:-}"
if [[ -n "$panel_only" ]]; then
    echo
    QT_QPA_PLATFORM=offscreen "$bench" --panel "$keystrokes" ||
        die "the keyboard on screen's offscreen run failed"
elif [[ -z "$human_only" ]]; then
    echo
    QT_QPA_PLATFORM=offscreen "$bench" "$keystrokes" || die "the offscreen run failed"
fi

# shellcheck source=../tests/e2e/xvfb.sh
. "$src_dir/tests/e2e/xvfb.sh"
start_xvfb 1024x768 || die "Xvfb did not start"
if [[ -n "$panel_only" ]]; then
    echo
    QT_QPA_PLATFORM=xcb KALVEXO_BENCH_XSERVER_PID="$XVFB_PID" "$bench" --panel "$keystrokes" ||
        die "the keyboard on screen's run on $DISPLAY failed"
    exit 0
fi
if [[ -z "$human_only" ]]; then
    echo
    QT_QPA_PLATFORM=xcb KALVEXO_BENCH_XSERVER_PID="$XVFB_PID" "$bench" "$keystrokes" ||
        die "the xcb run on $DISPLAY failed"
fi
echo
QT_QPA_PLATFORM=xcb "$bench" --human "${KALVEXO_BENCH_HUMAN_KEYS:-300}" ||
    die "the human-pace run on $DISPLAY failed"
