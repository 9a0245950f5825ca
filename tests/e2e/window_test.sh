#!/bin/bash
# Starts the real program under Xvfb (the xcb platform, as on a desktop) at two screen sizes
# and checks that its window appears with the designed size and stays up.
set -u
program=${1:?usage: window_test.sh path/to/Kalvexo}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done

. "$(dirname "$0")/xvfb.sh"

failures=0
check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: expected $2, got $3"
        failures=$((failures + 1))
    else
        echo "ok: $1 = $3"
    fi
}

# screen size, client width the window must get (in the screen's pixels), Qt's scale factor.
# At scale 2 a 2048x1536 screen is 1024x768 to the program: everything doubles and still fits.
for row in "1024x768 1016 1" "800x600 792 1" "1023x768 792 1" "2048x1536 2032 2"; do
    set -- $row
    screen=$1 width=$2 scale=$3
    start_xvfb "$screen" || exit 1
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$program" >/tmp/kalvexo-e2e.$$.log 2>&1 &
    pid=$!
    wid=$(timeout "$WAIT_SECONDS" xdotool search --sync --onlyvisible --name '^Калвекс$' | head -1)
    if [ -z "$wid" ]; then
        echo "FAIL: no window titled Калвекс appeared on a $screen screen within $WAIT_SECONDS s"
        cat /tmp/kalvexo-e2e.$$.log
        failures=$((failures + 1))
    else
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        check "window width on $screen at scale $scale" "$width" "$WIDTH"
        # The client area is 88 pixels high below the menu bar (at scale 1).
        if [ "$HEIGHT" -le $((88 * scale)) ] || [ "$HEIGHT" -gt $((140 * scale)) ]; then
            echo "FAIL: window height $HEIGHT on $screen at scale $scale"
            failures=$((failures + 1))
        fi
        # The whole window lies on the screen.
        if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt "${screen%x*}" ] ||
            [ $((Y + HEIGHT)) -gt "${screen#*x}" ]; then
            echo "FAIL: window ${WIDTH}x${HEIGHT}+$X+$Y leaves the $screen screen at scale $scale"
            failures=$((failures + 1))
        fi
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: program ended by itself"; failures=$((failures + 1)); }
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    stop_xvfb
done
rm -f /tmp/kalvexo-e2e.$$.log

[ "$failures" -eq 0 ] && echo "e2e window: all passed"
exit $((failures > 0))
