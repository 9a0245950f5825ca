#!/bin/bash
# Validates the desktop entry (with its Exec= filled in as an install does) and the AppStream
# metainfo with the desktop's own tools, offline.
set -u
data=${1:?usage: metadata_test.sh path/to/data}
for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Both forms of Exec=: the package's command name and a user install's quoted path.
for exec in 'kalvexo' '"/home/a user/.local/opt/Kalvexo/Kalvexo"'; do
    entry="$work/io.github.kalvexo.Kalvexo.desktop"
    sed "s|@KALVEXO_DESKTOP_EXEC@|$exec|" "$data/Kalvexo.desktop" >"$entry"
    if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then
        echo "ok: desktop-file-validate, Exec=$exec"
    else
        echo "FAIL: desktop-file-validate, Exec=$exec: $out"
        failures=$((failures + 1))
    fi
    if grep -q '^Path=' "$entry"; then
        echo "FAIL: the entry sets the working folder (Path=); the file dialog must open at home"
        failures=$((failures + 1))
    fi
done

metainfo="$data/io.github.kalvexo.Kalvexo.metainfo.xml"
if out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    echo "ok: appstreamcli validate: $out"
else
    echo "FAIL: appstreamcli validate:"
    echo "$out"
    failures=$((failures + 1))
fi
exit $((failures > 0))
