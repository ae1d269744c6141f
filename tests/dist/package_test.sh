#!/usr/bin/env bash
# The packages of a build, packed under umask 077, which must not show in
# them. `run`: the .tar.gz holds the launchers, the .deb has its control
# fields, every directory in both is 0755, the launchers unpacked from the
# .deb start the example korrin placed beside them, and a second run with the
# same SOURCE_DATE_EPOCH gives the same bytes. `lintian`: lintian finds
# nothing in the .deb (its checked-in overrides apart). `no-shlibdeps` (a
# dynamic build): without dpkg-shlibdeps no .deb is written, since it would
# lack its Depends; where dpkg-shlibdeps is installed, a mount namespace
# (root; the program $PRIVATE_MOUNTS makes it) hides it.
# Usage: package_test.sh run|lintian|no-shlibdeps BUILD_DIR KORRIN VERSION STATIC TOOL...
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
mode=$1 build=$2 korrin=$3 version=$4 static=$5
shift 5
umask 077

need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "skipped: $1 is not installed (Debian package $2)"
        exit 77
    fi
}
fail() {
    echo "FAIL: $*"
    exit 1
}

need dpkg-deb dpkg
[ "$mode" = lintian ] && need lintian lintian

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$mode" = no-shlibdeps ]; then
    shlibdeps=$(command -v dpkg-shlibdeps || true)
    pack=(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out")
    if [ -z "$shlibdeps" ]; then
        "${pack[@]}" >"$work/cpack.log" 2>&1 && fail "cpack succeeded without dpkg-shlibdeps"
    elif [ "$(id -u)" = 0 ]; then
        # /dev/null over the program, a file cpack cannot execute, in a mount
        # namespace whose mounts stay in it (PRIVATE_MOUNTS, from the tests'
        # build; it also works in a chroot, where unshare -m cannot).
        "$PRIVATE_MOUNTS" true 2>"$work/private.log" ||
            { echo "skipped: hiding dpkg-shlibdeps needs a private mount namespace: $(cat "$work/private.log")"; exit 77; }
        "$PRIVATE_MOUNTS" sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh "$shlibdeps" "${pack[@]}" \
            >"$work/cpack.log" 2>&1 && fail "cpack succeeded without dpkg-shlibdeps"
    else
        echo "skipped: hiding the installed dpkg-shlibdeps needs root"
        exit 77
    fi
    tr '\n' ' ' <"$work/cpack.log" | tr -s ' ' | grep -qF "dpkg-shlibdeps, which finds them, is not installed" ||
        { cat "$work/cpack.log"; fail "no message about dpkg-shlibdeps"; }
    ! ls "$work/out"/*.deb >/dev/null 2>&1 || fail "a .deb was written: $(ls "$work/out")"
    echo "without dpkg-shlibdeps cpack stopped with its message and wrote no .deb"
    exit 0
fi
[ "$static" = ON ] || need dpkg-shlibdeps dpkg-dev

pack() { # OUT_DIR
    SOURCE_DATE_EPOCH=1700000000 cpack --config "$build/CPackConfig.cmake" -B "$1" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack failed"; }
}
pack "$work/out"
arch=$(dpkg --print-architecture)
deb=$work/out/korrin-launchers_${version}_${arch}.deb
tarball=$work/out/korrin-launchers-${version}-Linux.tar.gz
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"

if [ "$mode" = lintian ]; then
    # Lintian also complains that it runs as root (CI does); that is no finding.
    if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
        grep -v 'root privileges' "$work/lintian.log"
        fail "lintian reports errors or warnings"
    fi
    echo "lintian: no errors, no warnings"
    exit 0
fi

# The tarball: the launchers in bin, executable, and nothing else.
expected="drwxr-xr-x korrin-launchers-$version-Linux/bin/"$'\n'
for tool in "$@"; do expected+="-rwxr-xr-x korrin-launchers-$version-Linux/bin/$tool"$'\n'; done
actual=$(tar -tvzf "$tarball" | awk '{ print $1, $NF }' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"${expected%$'\n'}")" ] ||
    fail "the tarball holds:"$'\n'"$actual"
# The .deb: every directory 0755.
odd=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $NF }')
[ -z "$odd" ] || fail "directories of the .deb:"$'\n'"$odd"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korrin-launchers ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "no extended description: $description"
if [ "$static" = ON ]; then
    [ -z "$(field Depends)" ] || fail "a static build depends on: $(field Depends)"
else
    field Depends | grep -q libc6 || fail "a dynamic build must depend on libc6: $(field Depends)"
fi

# Unpacked, with the example korrin beside them, each launcher starts korrin
# as its tool, with its arguments.
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
cp "$korrin" "$bin/korrin"
for tool in "$@"; do
    [ "$(stat -c %a "$bin/$tool")" = 755 ] || fail "$tool has mode $(stat -c %a "$bin/$tool")"
    output=$(cd / && "$bin/$tool" one 'two words' '')
    expected_output="korrin, acting as \"$tool\"
started as \"$bin/korrin\"
3 arguments:
  1: \"one\"
  2: \"two words\"
  3: \"\""
    [ "$output" = "$expected_output" ] || fail "$tool printed:"$'\n'"$output"
    echo "$tool from the .deb started korrin as \"$tool\""
done

# The same SOURCE_DATE_EPOCH, a second later: the same bytes.
sleep 1
pack "$work/again"
for package in "$deb" "$tarball"; do
    cmp "$package" "$work/again/${package##*/}" || fail "a second run changed ${package##*/}"
done
echo "a second run gave identical packages"
