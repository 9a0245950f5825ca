#!/usr/bin/env bash
# Start-up benchmark: how long Kalvexo takes from launch until its practice line is painted, and
# how much memory it holds by then, next to a bare Qt window of the same shape (bench/bare_window).
# Both run alternately on a private Xvfb; bench/firstpaint launches each one and watches the
# screen from outside. Reports medians and the ratios real/bare against the targets.
#
# Usage: bench/startup.sh [BUILD_DIR]     (default build-bench in this checkout)
#        KALVEXO_BENCH_RUNS=N changes the number of counted runs of each program (default 5).
# Exits 0 when the measurement worked, whether or not the targets were met; non-zero when it did
# not (build failed, no X server, a program never painted).

set -euo pipefail

readonly RUNS="${KALVEXO_BENCH_RUNS:-5}"  # runs of each program
readonly HOLD_MS=1500           # memory is read this long after the first paint
readonly TIME_TARGET=1.2        # real/bare, at most
readonly MEMORY_TARGET=1.10     # real/bare, at most
readonly PANEL_TARGET=1.1       # keyboard on screen on/off, time to the first paint, at most
readonly REAL_TITLE="Калвекс"
readonly BARE_TITLE="BareWindow"
# Both windows end in an 88-pixel client area whose practice line spans rows 16..45; counted from
# the window's bottom that is rows height-72 .. height-43, whatever the menu bar's height.
readonly LINE_STRIP="72,43"

src_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$src_dir/build-bench}"
# The fonts the set-up installs and no others, as on a fresh machine (KALVEXO_BENCH_FONTS to change).
export FONTCONFIG_FILE="${KALVEXO_BENCH_FONTS:-$src_dir/scripts/fontconfig/setup-fonts.conf}"

die() {
    echo "startup.sh: $*" >&2
    exit 1
}

[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || die "KALVEXO_BENCH_RUNS must be a positive number, not '$RUNS'"
command -v Xvfb >/dev/null || die "Xvfb is not installed (apt-get install xvfb)"

# --- Build -------------------------------------------------------------------------------------
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    echo "Configuring $build_dir ..."
    cmake -S "$src_dir" -B "$build_dir" -G Ninja >/dev/null || die "configuring failed"
fi
echo "Building Kalvexo, bare_window, firstpaint in $build_dir ..."
cmake --build "$build_dir" --target Kalvexo bare_window firstpaint -j2 >"$build_dir/bench-build.log" 2>&1 ||
    { tail -30 "$build_dir/bench-build.log" >&2; die "build failed (log: $build_dir/bench-build.log)"; }

real_exe="$build_dir/Kalvexo"
bin_dir="$(dirname "$(find "$build_dir" -name firstpaint -type f -perm -u+x -print -quit)")"
bare_exe="$bin_dir/bare_window"
firstpaint="$bin_dir/firstpaint"
for exe in "$real_exe" "$bare_exe" "$firstpaint"; do
    [[ -x "$exe" ]] || die "missing $exe after the build"
done

# --- A private X server ------------------------------------------------------------------------
work="$(mktemp -d /tmp/kalvexo-startup.XXXXXX)"
xvfb_pid=""
cleanup() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd lets Xvfb pick a free display and tell us its number once it accepts clients.
# -wr: a white root, so a window not yet painted never looks like dark text.
# -noreset: a server that resets when its last client leaves closes the connections it accepted
# meanwhile, and the next launch could fail to connect.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -wr -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; die "Xvfb did not start"; }
    sleep 0.1
done
[[ -s "$work/display" ]] || die "Xvfb gave no display number within 10 s"
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
echo "Xvfb on $DISPLAY (1024x768x24)"

# --- Runs ------------------------------------------------------------------------------------
# measure NAME TITLE EXE [STRIP [ARGS...]]: one run; appends "ms kb" to $work/NAME and keeps the window's
# height in $work/NAME.height.
measure() {
    local name="$1" title="$2" exe="$3" strip="${4:-$LINE_STRIP}" line
    shift $(($# < 4 ? $# : 4))
    if ! line="$("$firstpaint" -t "$title" -s "$strip" -H "$HOLD_MS" -- "$exe" "$@" \
        2>>"$work/$name.err")"; then
        cat "$work/$name.err" >&2
        die "measuring $name failed"
    fi
    local map_ms ms kb
    map_ms="$(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
    ms="$(sed -n 's/.*first_paint_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
    kb="$(sed -n 's/.*vmhwm_kb=\([0-9]*\).*/\1/p' <<<"$line")"
    [[ -n "$map_ms" && -n "$ms" && -n "$kb" ]] || die "unexpected output from firstpaint: $line"
    echo "$ms $kb" >>"$work/$name"
    sed -n 's/.*height=\([0-9]*\).*/\1/p' <<<"$line" >"$work/$name.height"
    printf '  %-5s mapped %7.1f ms   first paint %7.1f ms   peak RSS %7d kB\n' \
        "$name" "$map_ms" "$ms" "$kb"
}

# One run of each first, not counted: it fills the page cache and fontconfig's caches, which a
# user's machine has warm as well.
echo "Warm-up (not counted) ..."
measure bare "$BARE_TITLE" "$bare_exe" >/dev/null
measure real "$REAL_TITLE" "$real_exe" >/dev/null
: >"$work/bare"
: >"$work/real"

echo "Measuring, $RUNS runs each, alternating:"
for ((i = 1; i <= RUNS; ++i)); do
    if ((i % 2)); then
        measure real "$REAL_TITLE" "$real_exe"
        measure bare "$BARE_TITLE" "$bare_exe"
    else
        measure bare "$BARE_TITLE" "$bare_exe"
        measure real "$REAL_TITLE" "$real_exe"
    fi
done

# median FILE COLUMN
median() {
    sort -g -k"$2,$2" "$1" | awk -v col="$2" '{ v[NR] = $col }
        END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

real_ms="$(median "$work/real" 1)"
bare_ms="$(median "$work/bare" 1)"
real_kb="$(median "$work/real" 2)"
bare_kb="$(median "$work/bare" 2)"

echo
awk -v rm="$real_ms" -v bm="$bare_ms" -v rk="$real_kb" -v bk="$bare_kb" \
    -v tt="$TIME_TARGET" -v mt="$MEMORY_TARGET" -v runs="$RUNS" 'BEGIN {
    tr = rm / bm; mr = rk / bk
    printf "Start-up, median of %d runs     Kalvexo    bare Qt    real/bare  target   result\n", runs
    printf "  launch to first painted line %8.1f ms %7.1f ms %8.2fx   <= %.2fx  %s\n",
           rm, bm, tr, tt, (tr <= tt) ? "ok" : "MISSED"
    printf "  peak RSS (VmHWM)             %8.1f MB %7.1f MB %8.2fx   <= %.2fx  %s\n",
           rk / 1024, bk / 1024, mr, mt, (mr <= mt) ? "ok" : "MISSED"
}'

# --- The keyboard on screen --------------------------------------------------------------------
# The same program in two folders of its own, the keyboard on screen off in one and on in the
# other (the settings file's program section), measured alternately as above. With it on, the
# practice line lies higher above the window's bottom by the panel's height.
echo
echo "Keyboard on screen off and on, $RUNS runs each, alternating:"
for variant in off on; do
    mkdir "$work/app-$variant"
    cp "$real_exe" "$work/app-$variant/"
    cp -r "$build_dir/Ex" "$work/app-$variant/"
done
printf '[User]\r\nRus=1\r\nCodeProcess=0\r\n' >"$work/app-off/Kalvexo.ini"
printf '[User]\r\nRus=1\r\nCodeProcess=0\r\n[Kalvexo]\r\nKeyboard=1\r\n' >"$work/app-on/Kalvexo.ini"
measure off "$REAL_TITLE" "$work/app-off/Kalvexo" >/dev/null
# The keys' captions are text as well: any strip shows the first paint of the window.
measure on "$REAL_TITLE" "$work/app-on/Kalvexo" >/dev/null
panel=$(($(cat "$work/on.height") - $(cat "$work/off.height")))
((panel > 0)) || die "the keyboard on screen did not make the window higher"
on_strip="$((72 + panel)),$((43 + panel))"
: >"$work/off"
: >"$work/on"
# The stock window as high as the program with the panel (its client area higher by the panel,
# empty), beside the stock window as it is: what the larger window alone costs the toolkit.
: >"$work/tall"
: >"$work/bare"
for ((i = 1; i <= RUNS; ++i)); do
    if ((i % 2)); then
        measure on "$REAL_TITLE" "$work/app-on/Kalvexo" "$on_strip"
        measure off "$REAL_TITLE" "$work/app-off/Kalvexo"
        measure tall "$BARE_TITLE" "$bare_exe" "$on_strip" --extra-height "$panel"
        measure bare "$BARE_TITLE" "$bare_exe"
    else
        measure bare "$BARE_TITLE" "$bare_exe"
        measure tall "$BARE_TITLE" "$bare_exe" "$on_strip" --extra-height "$panel"
        measure off "$REAL_TITLE" "$work/app-off/Kalvexo"
        measure on "$REAL_TITLE" "$work/app-on/Kalvexo" "$on_strip"
    fi
done
on_ms="$(median "$work/on" 1)"
off_ms="$(median "$work/off" 1)"
on_kb="$(median "$work/on" 2)"
off_kb="$(median "$work/off" 2)"
tall_ms="$(median "$work/tall" 1)"
short_ms="$(median "$work/bare" 1)"
echo
awk -v nm="$on_ms" -v fm="$off_ms" -v nk="$on_kb" -v fk="$off_kb" -v t="$PANEL_TARGET" \
    -v runs="$RUNS" -v panel="$panel" 'BEGIN {
    tr = nm / fm; mr = nk / fk
    printf "Keyboard on screen (%d px high), median of %d runs   on        off     on/off  target   result\n", panel, runs
    printf "  launch to first painted line %8.1f ms %7.1f ms %8.2fx   <= %.2fx  %s\n",
           nm, fm, tr, t, (tr <= t) ? "ok" : "MISSED"
    printf "  peak RSS (VmHWM)             %8.1f MB %7.1f MB %8.2fx   (no target)\n",
           nk / 1024, fk / 1024, mr
}'
awk -v nm="$on_ms" -v fm="$off_ms" -v tm="$tall_ms" -v sm="$short_ms" -v panel="$panel" 'BEGIN {
    printf "The stock Qt window %d px higher, launch to first painted line:\n", panel
    printf "  as high %.1f ms, as it is %.1f ms: %.2fx from the size alone\n", tm, sm, tm / sm
    printf "  Kalvexo with the panel against the stock window as high: %.2fx", nm / tm
    printf " (without it, against the stock window as it is: %.2fx)\n", fm / sm
}'
