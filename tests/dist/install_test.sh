#!/usr/bin/env bash
# `cmake --install` with a prefix and DESTDIR puts the launchers, mode 0755
# whatever the umask, into <DESTDIR><prefix>/bin, and their manual pages, mode
# 0644, into <DESTDIR><prefix>/share/man/man1, and nothing else anywhere.
# The directories it creates follow the umask, as any plain install's do.
# The build tree's install_manifest.txt, which the configure made, is
# rewritten in place, never replaced: an install with sudo leaves it owned by
# whoever built, not by root.
# Usage: install_test.sh BUILD_DIR TOOL...
set -euo pipefail
build=$1
shift

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

manifest=$build/install_manifest.txt
[ -f "$manifest" ] || { echo "FAIL: the configure made no $manifest"; exit 1; }
manifest_inode=$(stat -c %i "$manifest")

status=0
while read -r mask directory_mode; do
    rm -rf "$root/stage"
    (umask "$mask" && DESTDIR=$root/stage cmake --install "$build" --prefix /opt/korrin >/dev/null)
    if [ "$(stat -c %i "$manifest")" != "$manifest_inode" ]; then
        echo "FAIL: umask $mask: the install replaced $manifest"
        status=1
    fi

    expected="$directory_mode opt
$directory_mode opt/korrin
$directory_mode opt/korrin/bin
$directory_mode opt/korrin/share
$directory_mode opt/korrin/share/man
$directory_mode opt/korrin/share/man/man1"
    for tool in "$@"; do
        expected+=$'\n'"-rwxr-xr-x opt/korrin/bin/$tool"
        expected+=$'\n'"-rw-r--r-- opt/korrin/share/man/man1/$tool.1"
    done
    actual=$(cd "$root/stage" && find . -mindepth 1 -printf '%M %P\n' | LC_ALL=C sort -k2)
    expected=$(LC_ALL=C sort -k2 <<<"$expected")

    if [ "$actual" != "$expected" ]; then
        echo "umask $mask: installed:"
        echo "$actual"
        echo "expected:"
        echo "$expected"
        status=1
    else
        echo "umask $mask: installed exactly:"
        echo "$actual"
    fi
done <<'TABLE'
022 drwxr-xr-x
077 drwx------
TABLE
exit $status
