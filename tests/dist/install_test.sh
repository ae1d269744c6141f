#!/usr/bin/env bash
# `cmake --install` with a prefix and DESTDIR puts the launchers, mode 0755,
# into <DESTDIR><prefix>/bin, and nothing else anywhere.
# Usage: install_test.sh BUILD_DIR TOOL...
set -euo pipefail
build=$1
shift

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root/stage cmake --install "$build" --prefix /opt/korrin >/dev/null

expected="drwxr-xr-x opt
drwxr-xr-x opt/korrin
drwxr-xr-x opt/korrin/bin"
for tool in "$@"; do
    expected+=$'\n'"-rwxr-xr-x opt/korrin/bin/$tool"
done
actual=$(cd "$root/stage" && find . -mindepth 1 -printf '%M %P\n' | LC_ALL=C sort -k2)
expected=$(LC_ALL=C sort -k2 <<<"$expected")

if [ "$actual" != "$expected" ]; then
    echo "installed:"
    echo "$actual"
    echo "expected:"
    echo "$expected"
    exit 1
fi
echo "installed exactly:"
echo "$actual"
