#!/bin/bash
# `make install` and `make uninstall` for one user, into a fresh prefix: what is installed, that a
# reinstall keeps the user's files, and that uninstalling removes the program and keeps them.
#
#   tests/package/install_test.sh path/to/build path/to/source
set -u
build=${1:?usage: install_test.sh path/to/build path/to/source}
source=${2:?usage: install_test.sh path/to/build path/to/source}
prefix=$(mktemp -d)
# cmake --install writes its list of files into the build folder, the very list `make
# uninstall` reads; the developer's own is put back at the end.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$prefix.manifest"
restore() {
    rm -rf "$prefix"
    if [ -e "$prefix.manifest" ]; then mv "$prefix.manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap restore EXIT
program_dir=$prefix/opt/Kalvexo
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
install() {
    cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "cmake --install"; }
    rm -f "$prefix.log"
}

install
for file in opt/Kalvexo/Kalvexo opt/Kalvexo/KalvexoSuccess.so opt/Kalvexo/Ex/1.dat opt/Kalvexo/Ex/BaseRus.dat \
    opt/Kalvexo/Ex/BaseEng.dat opt/Kalvexo/Kalvexo.hlp opt/Kalvexo/click.wav \
    share/applications/io.github.kalvexo.Kalvexo.desktop \
    share/metainfo/io.github.kalvexo.Kalvexo.metainfo.xml share/man/man1/kalvexo.1.gz \
    share/icons/hicolor/16x16/apps/io.github.kalvexo.Kalvexo.png \
    share/icons/hicolor/256x256/apps/io.github.kalvexo.Kalvexo.png \
    share/icons/hicolor/scalable/apps/io.github.kalvexo.Kalvexo.svg; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -e "$program_dir/Kalvexo.shared" ] && fail "a user's install is marked as shared"
entry=$prefix/share/applications/io.github.kalvexo.Kalvexo.desktop
grep -qxF "Exec=\"$program_dir/Kalvexo\"" "$entry" || fail "Exec= in $entry: $(grep ^Exec "$entry")"
grep -q '^Path=' "$entry" && fail "the menu entry sets the working folder"

# The user's files: settings, a base built with the program, a backup.
printf '[User]\r\nRus=0\r\n' >"$program_dir/Kalvexo.ini"
printf 'own base' >"$program_dir/Ex/BaseEng.dat"
printf 'backup' >"$program_dir/Ex/BaseEng.bak"
install
[ "$(cat "$program_dir/Ex/BaseEng.dat")" = "own base" ] || fail "a reinstall replaced the user's base"
cmp -s "$program_dir/Ex/BaseRus.dat" "$build/Ex/BaseRus.dat" || fail "a reinstall lost the shipped base"

cmake -DBUILD="$build" -P "$source/cmake/uninstall.cmake" >/dev/null || fail "uninstall failed"
left=$(cd "$prefix" && find . -type f ! -name mimeinfo.cache | sort | tr '\n' ' ')
expected="./opt/Kalvexo/Ex/BaseEng.bak ./opt/Kalvexo/Ex/BaseEng.dat ./opt/Kalvexo/Kalvexo.ini "
[ "$left" = "$expected" ] || fail "after uninstall: expected $expected, left: $left"

[ "$failures" -eq 0 ] && echo "install and uninstall: all passed"
exit $((failures > 0))
