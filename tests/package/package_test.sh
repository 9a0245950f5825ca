#!/bin/bash
# The Debian package on this machine: installs it with dpkg, checks its metadata with the
# desktop's validators, runs the installed program as an ordinary user under Xvfb (start, a few
# keys, a window manager's close), checks that the settings file is written in that user's own
# folder and nowhere else and that nothing is written under /usr, then removes the package and
# checks that nothing of it is left under /usr.
#
#   tests/package/package_test.sh kalvexo_<version>_amd64.deb path/to/wmclose
#
# Installing a package needs root: run by anyone else it says so and skips (exit 77).
set -u
deb=${1:?usage: package_test.sh kalvexo_VERSION_amd64.deb path/to/wmclose}
wmclose=${2:?usage: package_test.sh kalvexo_VERSION_amd64.deb path/to/wmclose}
deb=$(realpath "$deb")
wmclose=$(realpath "$wmclose")

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing the package with dpkg needs root"
    exit 77
fi
for tool in Xvfb xdotool runuser desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
if dpkg-query -W -f='${Status}' kalvexo 2>/dev/null | grep -q "install ok installed"; then
    echo "FAIL: kalvexo is installed already; remove it first (dpkg -r kalvexo)"
    exit 1
fi
. "$(dirname "$0")/../e2e/xvfb.sh"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d)
chmod 755 "$work"
user=kalvexo-ci
cleanup() {
    stop_xvfb 2>/dev/null
    if dpkg-query -W -f='${Status}' kalvexo 2>/dev/null | grep -q "install ok"; then
        dpkg -r kalvexo >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- what the package holds ---------------------------------------------------------------
echo "--- Depends: $(dpkg-deb -f "$deb" Depends)"
echo "--- Recommends: $(dpkg-deb -f "$deb" Recommends)"
# Opened at run time (no tool finds these for us), and Qt Charts under the progress module.
for needed in libcanberra0 libsqlite3-0 libqt6charts6 fonts-dejavu-core fonts-liberation2 qt6-translations-l10n; do
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qE "^ *$needed( |$)" ||
        fail "the package does not depend on $needed"
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for wanted in ./usr/lib/kalvexo/Kalvexo ./usr/lib/kalvexo/KalvexoSuccess.so ./usr/lib/kalvexo/Ex/BaseRus.dat ./usr/lib/kalvexo/Ex/1.dat \
    ./usr/lib/kalvexo/Kalvexo.shared ./usr/bin/kalvexo ./usr/share/man/man1/kalvexo.1.gz \
    ./usr/share/applications/io.github.kalvexo.Kalvexo.desktop \
    ./usr/share/metainfo/io.github.kalvexo.Kalvexo.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/io.github.kalvexo.Kalvexo.svg; do
    grep -qxF "$wanted" "$work/contents" || fail "the package lacks $wanted"
done
for size in 16 24 32 48 64 128 256; do
    icon=./usr/share/icons/hicolor/${size}x${size}/apps/io.github.kalvexo.Kalvexo.png
    grep -qxF "$icon" "$work/contents" || fail "the package lacks $icon"
done
if grep -Ei '(test|bench|fuzz)' "$work/contents"; then
    fail "the package holds tests or benchmarks (above)"
fi
if grep -v -e '^\./usr/' -e '^\./$' "$work/contents"; then
    fail "the package installs outside /usr (above)"
fi

# --- install --------------------------------------------------------------------------------
find /usr -xdev | sort >"$work/usr-before"
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"
    fail "dpkg -i failed"
    exit 1
fi
echo "ok: installed with dpkg"

for file in /usr/share/applications/io.github.kalvexo.Kalvexo.desktop; do
    if desktop-file-validate "$file"; then echo "ok: desktop-file-validate $file"; else fail "desktop-file-validate $file"; fi
done
metainfo=/usr/share/metainfo/io.github.kalvexo.Kalvexo.metainfo.xml
if appstreamcli validate --no-net "$metainfo"; then echo "ok: appstreamcli validate $metainfo"; else fail "appstreamcli validate $metainfo"; fi
if ! man -w kalvexo >/dev/null 2>&1 && [ ! -e /usr/share/man/man1/kalvexo.1.gz ]; then
    fail "no manual page kalvexo(1)"
fi

# --- an ordinary user runs it ---------------------------------------------------------------
if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user" || { fail "useradd $user"; exit 1; }
fi
home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$home/.local/share/Kalvexo"
# A base the user built before: an upgrade must leave it alone.
runuser -u "$user" -- mkdir -p "$home/.local/share/Kalvexo/Ex"
runuser -u "$user" -- sh -c "printf 'own base' >'$home/.local/share/Kalvexo/Ex/BaseEng.dat'"

start_xvfb 1024x768 || exit 1
touch "$work/started"
sleep 1
# A clean environment as a desktop session gives it, with a UTF-8 locale: the window's title
# is set in the locale's encoding too, and xdotool looks for it there.
runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb kalvexo >"$work/log" 2>&1 &
pid=$!
main_window_shown() {  # sets wid; also ends the wait when the program has ended
    wid=$(xdotool search --onlyvisible --name '^Калвекс$' 2>/dev/null | head -1)
    [ -n "$wid" ] || process_gone "$pid"
}
wid=""
wait_until main_window_shown
if [ -z "$wid" ]; then
    fail "the installed program showed no window (waited up to $WAIT_SECONDS s)"
    cat "$work/log"
    kill "$pid" 2>/dev/null
else
    echo "ok: the window appeared"
    # No window manager runs, so the window gets the keyboard focus from us.
    xdotool windowfocus --sync "$wid"
    xdotool key --delay 80 a s d f space j k l
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the program ended while keys were typed"
    "$wmclose" "$wid"
    if ! wait_until process_gone "$pid"; then
        fail "the program did not end within $WAIT_SECONDS s of the close request"
        xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null
        kill "$pid"
    else
        echo "ok: the window closed"
    fi
fi
wait "$pid" 2>/dev/null
stop_xvfb

settings="$home/.local/share/Kalvexo/Kalvexo.ini"
if [ -s "$settings" ]; then
    echo "ok: settings written to $settings"
    sed 's/^/    /' "$settings"
else
    fail "no settings file at $settings"
    cat "$work/log"
fi
written=$(find / -xdev -user "$user" -name 'Kalvexo.ini' 2>/dev/null)
if [ "$written" != "$settings" ]; then
    fail "settings files of $user: expected only $settings, found: $written"
fi
under_usr=$(find /usr -xdev -newer "$work/started" -print 2>/dev/null)
if [ -n "$under_usr" ]; then
    fail "written under /usr while the program ran: $under_usr"
else
    echo "ok: nothing written under /usr"
fi

# --- an upgrade keeps the user's own base ------------------------------------------------------
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "reinstalling failed"; }
if [ "$(cat "$home/.local/share/Kalvexo/Ex/BaseEng.dat")" != "own base" ]; then
    fail "reinstalling the package changed the user's base"
else
    echo "ok: the user's own base survived a reinstall"
fi

# --- removal ----------------------------------------------------------------------------------
if ! dpkg -r kalvexo >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"
    fail "dpkg -r failed"
fi
find /usr -xdev | sort >"$work/usr-after"
left=$(comm -13 "$work/usr-before" "$work/usr-after" | grep -i kalvexo)
if [ -n "$left" ]; then
    fail "left under /usr after removal: $left"
else
    echo "ok: nothing of the program is left under /usr"
fi
rm -rf "$home/.local/share/Kalvexo"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
