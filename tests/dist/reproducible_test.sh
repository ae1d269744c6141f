#!/usr/bin/env bash
# Two builds of the same sources, copied to different directories and built
# at different times, give byte-identical launchers: the stripped Release
# build that is shipped, and RelWithDebInfo, whose debug information would
# show any build path left in.
# COMPILER_OPTION: -DCMAKE_CXX_COMPILER=... or -DCMAKE_TOOLCHAIN_FILE=...
# Usage: reproducible_test.sh SOURCE_DIR GENERATOR COMPILER_OPTION
set -euo pipefail
source=$1 generator=$2 compiler_option=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # COPY_DIR BUILD_DIR BUILD_TYPE
    mkdir -p "$1"
    tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
    cmake -S "$1" -B "$2" -G "$generator" "$compiler_option" -DCMAKE_BUILD_TYPE="$3" \
        -DBUILD_TESTING=OFF >"$work/log" 2>&1 && cmake --build "$2" --target launchers >>"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
}

status=0
for type in Release RelWithDebInfo; do
    build "$work/one/src" "$work/one/build" "$type"
    sleep 1
    build "$work/second-copy/sources" "$work/second-copy/sources/build/elsewhere" "$type"
    for tool in drelby oskin; do
        if cmp "$work/one/build/bin/$tool" "$work/second-copy/sources/build/elsewhere/bin/$tool"; then
            echo "$type $tool: identical ($(sha256sum <"$work/one/build/bin/$tool" | cut -c1-16))"
        else
            status=1
        fi
    done
    rm -rf "$work/one" "$work/second-copy"
done
exit $status
