#!/bin/sh
# Makes sure the Debian packages the build, the tests and the benchmarks need are present.
# As root the missing ones are installed; otherwise the one command to run is printed.
set -e

PACKAGES="build-essential cmake pkg-config ninja-build \
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev \
libgtest-dev libgmock-dev libbenchmark-dev \
libcanberra-dev libjpeg62-turbo-dev libfontconfig-dev libsqlite3-dev qt6-charts-dev libqt6opengl6-dev \
clang libclang-rt-14-dev \
xvfb xauth xdotool x11-utils libx11-dev libxcb1-dev libxcb-xtest0-dev \
at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0 \
weston qt6-wayland dpkg-dev appstream desktop-file-utils \
fonts-dejavu-core fonts-liberation2 qt6-translations-l10n python3"

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
fi
