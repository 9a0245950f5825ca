#!/bin/bash
# Starts the real program under Xvfb with a prepared settings file in a copy of its folder,
# closes its window the way a window manager asks it to, and reads the file it wrote. The same
# again over a folder marked as shared by all users (as the Debian package's is): there the
# settings are read from and written to the user's own folder, and the program's folder stays
# as it was.
set -u
program=${1:?usage: settings_test.sh path/to/Kalvexo path/to/wmclose}
wmclose=${2:?usage: settings_test.sh path/to/Kalvexo path/to/wmclose}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
. "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app=$work/app
mkdir "$app"
# The program finds its data beside itself, so the copy is a complete installation.
cp "$program" "$app/Kalvexo"
cp -r "$(dirname "$program")/Ex" "$app/Ex"

failures=0
left=""  # leftovers planted for the start-up sweep, relative to the program's folder

# Name, size and time of each file (not folder) of the program's folder but those the program
# writes there when the folder is its own (the settings and the practice history); the sweep may
# remove the planted leftovers, nothing else may change. Uses the caller's `kind`.
program_folder_listing() {
    local own=()
    [ "$kind" = own ] && own=(! -name 'Kalvexo.sqlite*')
    (cd "$app" && find . -mindepth 1 ! -type d ! -name Kalvexo.ini "${own[@]}" -exec stat -c '%n %s %Y' {} +) |
        while read -r name rest; do
            case " $left " in *" $name "*) ;; *) echo "$name $rest" ;; esac
        done | sort
}

# stored settings, the User section expected after the close; the folder kind, "own" (the
# program's folder holds the settings) or "shared" (the user's folder does)
run_case() {
    local name=$1 stored=$2 expected=$3 kind=${4:-own}
    local settings=$app/Kalvexo.ini
    rm -rf "$app/Kalvexo.ini" "$app"/Kalvexo.sqlite* "$app/Kalvexo.shared" "$work/data"
    if [ "$kind" = shared ]; then
        : >"$app/Kalvexo.shared"
        settings=$work/data/Kalvexo/Kalvexo.ini
    fi
    if [ -n "$stored" ] || [ "$kind" = own ]; then
        mkdir -p "$(dirname "$settings")"
        printf '%b' "$stored" >"$settings"
    fi
    local before
    before=$(program_folder_listing)
    start_xvfb 1024x768 || exit 1
    XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=xcb "$app/Kalvexo" >"$work/log" 2>&1 &
    local pid=$!
    local wid
    wid=$(timeout "$WAIT_SECONDS" xdotool search --sync --onlyvisible --name '^Калвекс$' | head -1)
    if [ -z "$wid" ]; then
        echo "FAIL: $name: no window within $WAIT_SECONDS s"; cat "$work/log"
        failures=$((failures + 1))
        kill "$pid" 2>/dev/null
    else
        "$wmclose" "$wid"
        if ! wait_until process_gone "$pid"; then
            echo "FAIL: $name: the program did not end within $WAIT_SECONDS s of the close request"
            failures=$((failures + 1))
            kill "$pid"
        fi
    fi
    wait "$pid" 2>/dev/null
    stop_xvfb
    local written
    written=$(cat -A "$settings" 2>&1)
    local want
    want=$(printf '%b' "$expected" | cat -A)
    if [ "$written" != "$want" ]; then
        echo "FAIL: $name"
        echo "--- expected"; echo "$want"
        echo "--- written"; echo "$written"
        failures=$((failures + 1))
    elif [ "$(program_folder_listing)" != "$before" ] ||
        { [ "$kind" = shared ] && [ -e "$app/Kalvexo.ini" ]; }; then
        echo "FAIL: $name: the program's folder changed"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

run_case "first start writes the defaults" \
    '' \
    '[User]\r\nRus=1\r\nCodeProcess=0\r\nFont=Lucida Console\r\n'
run_case "English digits come back as they were, other lines kept" \
    '; mine\r\n[Options]\r\nSound=0\r\n\r\n[User]\r\nExtra=x\r\nRus=0\r\nCodeProcess=3\r\n' \
    '; mine\r\n[Options]\r\nSound=0\r\n\r\n[User]\r\nExtra=x\r\nRus=0\r\nCodeProcess=3\r\nFont=Lucida Console\r\n'
run_case "an unknown code starts the small letters" \
    '[user]\r\ncodeprocess=12\r\n' \
    '[user]\r\ncodeprocess=0\r\nRus=1\r\nFont=Lucida Console\r\n'
run_case "syllables are stored as random words" \
    '[User]\r\nCodeProcess=0x6\r\n' \
    '[User]\r\nCodeProcess=8\r\nRus=1\r\nFont=Lucida Console\r\n'
run_case "shared folder: first start makes the user's folder and writes the defaults there" \
    '' \
    '[User]\r\nRus=1\r\nCodeProcess=0\r\nFont=Lucida Console\r\n' shared
run_case "shared folder: the user's settings come back from the user's folder" \
    '[User]\r\nRus=0\r\nCodeProcess=3\r\n' \
    '[User]\r\nRus=0\r\nCodeProcess=3\r\nFont=Lucida Console\r\n' shared

# Temporary files of a killed build and a killed settings write go at the next start; files of
# the user that only look alike stay.
left="./Ex/kalvexo-words-Ab12Cd ./Ex/.BaseRus.dat-x1Y2z3 ./Ex/.BaseEng.bak-Q9w8E7 ./.Kalvexo.ini.tmp-ab12cd"
kept="$app/Ex/kalvexo-words-mine.txt $app/Ex/.BaseRus.dat-notes"
for f in $left; do echo leftover >"$app/$f"; done
for f in $kept; do echo leftover >"$f"; done
run_case "leftovers of killed runs are removed at start-up" \
    '[User]\r\nRus=0\r\n' \
    '[User]\r\nRus=0\r\nCodeProcess=0\r\nFont=Lucida Console\r\n'
for f in $left; do
    if [ -e "$app/$f" ]; then echo "FAIL: left after the start: $f"; failures=$((failures + 1)); fi
done
for f in $kept; do
    if [ ! -e "$f" ]; then echo "FAIL: removed though not ours: $f"; failures=$((failures + 1)); fi
done

[ "$failures" -eq 0 ] && echo "e2e settings: all passed"
exit $((failures > 0))
