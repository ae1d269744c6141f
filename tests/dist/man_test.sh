#!/usr/bin/env bash
# The manual pages: each launcher's page renders without a single groff
# warning (as man(1) reads it: UTF-8 through preconv, the man macros), and
# shows its tool name, byte for byte, in NAME and SYNOPSIS.
# `build`: the pages that `cmake --install` of BUILD_DIR puts into
# share/man/man1, each the same as the one the build leaves under the tool's
# name in BUILD_DIR/man, which `man -l` reads before an install. `pages`:
# the pages in MAN1_DIR, plain or gzip-compressed.
# Usage: man_test.sh build BUILD_DIR TOOL... | man_test.sh pages MAN1_DIR TOOL...
# Exits 77 (skipped) when groff is missing.
set -euo pipefail
mode=$1 where=$2
shift 2

if ! command -v groff >/dev/null 2>&1; then
    echo "skipped: groff is not installed (Debian package groff-base)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build=$where
if [ "$mode" = build ]; then
    DESTDIR=$work/stage cmake --install "$where" --prefix /usr >/dev/null
    where=$work/stage/usr/share/man/man1
fi

failures=0
for tool in "$@"; do
    page=$where/$tool.1
    [ -f "$page" ] || page=$page.gz
    if [ ! -f "$page" ]; then
        echo "FAIL: no page $where/$tool.1 or .1.gz"
        failures=$((failures + 1))
        continue
    fi
    if [ "$mode" = build ] && ! cmp -s "$page" "$build/man/$tool.1"; then
        echo "FAIL: $tool: $build/man/$tool.1 is missing or not the installed page"
        failures=$((failures + 1))
        continue
    fi
    gzip -dcf "$page" >"$work/page"
    warnings=$(groff -k -ww -z -man "$work/page" 2>&1) || warnings+=" (groff failed)"
    # Plain text: no bold or underlining by overstriking.
    text=$(groff -k -man -Tutf8 -P-cbou "$work/page" 2>/dev/null)
    name=$(grep -A1 '^NAME$' <<<"$text" | tail -n 1 | sed 's/^ *//')
    synopsis=$(grep -A1 '^SYNOPSIS$' <<<"$text" | tail -n 1 | sed 's/^ *//')
    if [ -n "$warnings" ]; then
        echo "FAIL: $tool: groff: $warnings"
        failures=$((failures + 1))
    elif [ "$name" != "$tool - start korrin as its tool $tool" ] || [ "$synopsis" != "$tool [argument...]" ]; then
        echo "FAIL: $tool: NAME shows \"$name\", SYNOPSIS \"$synopsis\""
        failures=$((failures + 1))
    else
        echo "page of \"$tool\": no warnings; NAME: $name"
    fi
done
exit $((failures > 0))
