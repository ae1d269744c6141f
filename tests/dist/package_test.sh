#!/usr/bin/env bash
# The packages of a build, packed under umask 077, which must not show in
# them. `run`: the .tar.gz holds the launchers, their pages and the licence;
# the .deb has its control fields (Depends: the build's
# LAUNCHER_KORRIN_PACKAGE) and compressed pages; every directory in both is
# 0755; dpkg installs the .deb only together with korrin's package (a
# stand-in), and then the pages render and the launchers start the korrin
# beside them; a second run with the same SOURCE_DATE_EPOCH gives the same
# bytes. `lintian`: lintian finds nothing in the .deb (its overrides apart),
# and uses every override it carries. `no-shlibdeps` (a dynamic build):
# without dpkg-shlibdeps no .deb is written, since it would lack its Depends;
# where dpkg-shlibdeps is installed, a mount namespace (root; the program
# $PRIVATE_MOUNTS makes it) hides it.
# Usage: package_test.sh run|lintian|no-shlibdeps BUILD_DIR KORRIN VERSION STATIC TOOL...
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
mode=$1 build=$2 korrin=$3 version=$4 static=$5
shift 5
umask 077

# shellcheck source=tests/dist/package_checks.sh
. "$(dirname "$0")/package_checks.sh"

need dpkg-deb dpkg
[ "$mode" = lintian ] && need lintian lintian
[ "$mode" = run ] && need groff groff-base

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
        : "${PRIVATE_MOUNTS:?needs the path of the program private_mounts of the tests}"
        "$PRIVATE_MOUNTS" true 2>"$work/private.log" ||
            { echo "skipped: hiding dpkg-shlibdeps needs a private mount namespace: $(cat "$work/private.log")"; exit 77; }
        # shellcheck disable=SC2016 # the inner sh expands them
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
# A cross build names its target's architecture, which lintian may check on
# the build machine; cpack gives any other build the machine's own.
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$arch" ] || arch=$(dpkg --print-architecture)
deb=$work/out/korrin-launchers_${version}_${arch}.deb
tarball=$work/out/korrin-launchers-${version}-Linux.tar.gz
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"

if [ "$mode" = lintian ]; then
    # Lintian also complains that it runs as root (CI does); that is no
    # finding. An override that matches nothing is only an informational tag,
    # shown with --display-info, but an override the package need not carry.
    if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
        grep -v 'root privileges' "$work/lintian.log"
        fail "lintian reports errors or warnings"
    fi
    if grep -E ': (unused|mismatched)-override ' "$work/lintian.log"; then
        fail "the package carries overrides that lintian $(lintian --print-version) does not use"
    fi
    echo "lintian: no errors, no warnings, every override used"
    exit 0
fi

# The tarball: the launchers in bin, executable, their manual pages, the
# licence, and nothing else.
top=korrin-launchers-$version-Linux
expected=$(printf '%s\n' "drwxr-xr-x $top/bin/" "drwxr-xr-x $top/share/" "drwxr-xr-x $top/share/doc/" \
    "drwxr-xr-x $top/share/doc/korrin-launchers/" "-rw-r--r-- $top/share/doc/korrin-launchers/LICENSE" \
    "drwxr-xr-x $top/share/man/" "drwxr-xr-x $top/share/man/man1/")$'\n'
for tool in "$@"; do
    expected+="-rwxr-xr-x $top/bin/$tool"$'\n'"-rw-r--r-- $top/share/man/man1/$tool.1"$'\n'
done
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
# Depends: korrin's package, as the build's cache sets it, and for a dynamic
# build the libraries.
KORRIN_PACKAGE=$(sed -n 's/^LAUNCHER_KORRIN_PACKAGE:STRING=//p' "$build/CMakeCache.txt")
depends=$(field Depends)
if [ "$static" = ON ]; then
    [ "$depends" = "$KORRIN_PACKAGE" ] || fail "a static build should depend on \"$KORRIN_PACKAGE\" only: $depends"
else
    grep -q libc6 <<<"$depends" || fail "a dynamic build must depend on libc6: $depends"
    [[ "$depends" == "$KORRIN_PACKAGE"* ]] || fail "no dependency on \"$KORRIN_PACKAGE\": $depends"
fi
# Every manual page compressed, as Debian policy asks, and nothing else there.
pages=$(dpkg-deb -c "$deb" | awk '$NF ~ "^./usr/share/man/" && $1 !~ /^d/ { print $1, $NF }' | LC_ALL=C sort)
expected_pages=$(for tool in "$@"; do echo "-rw-r--r-- ./usr/share/man/man1/$tool.1.gz"; done | LC_ALL=C sort)
[ "$pages" = "$expected_pages" ] || fail "manual pages of the .deb:"$'\n'"$pages"

# Installed by dpkg into a root of its own (dpkg --root, with a database of
# its own; nothing of this machine changes), with the dependencies
# satisfied: korrin's by a stand-in package of that name, which installs the
# example korrin as /usr/bin/korrin (without it dpkg refuses the launchers);
# a dynamic build's libraries by this machine's own entries for them, copied
# into that database: those of the package's architecture, for a library
# installed for more than one (libc6:i386 beside libc6:amd64).
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
korrin_package=${KORRIN_PACKAGE%% *}
# shellcheck disable=SC2020 # both separators become line breaks
for package in $(tr ',|' '\n\n' <<<"$depends" | sed 's/([^)]*)//' | awk '{ sub(/:any$/, "", $1); print $1 }'); do
    [ "$package" = "$korrin_package" ] && continue
    # By the package's architecture first: with another architecture's
    # instance installed too (libc6:i386 beside libc6:amd64), the bare name
    # is ambiguous.
    { dpkg-query -s "$package:$arch" || dpkg-query -s "$package"; } 2>/dev/null && echo
done >"$root/var/lib/dpkg/status"
# dpkg looks for ldconfig and start-stop-daemon in PATH, which for an
# ordinary user need not hold the sbin directories.
dpkg_here=(env PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --log=/dev/null --force-script-chrootless)
[ "$(id -u)" = 0 ] || dpkg_here+=(--force-not-root)
# A package of another architecture that this machine runs (i386 on an
# x86-64 one) installs once that database knows the architecture.
[ "$arch" = "$(dpkg --print-architecture)" ] || "${dpkg_here[@]}" --add-architecture "$arch"
if [ -n "$korrin_package" ]; then
    "${dpkg_here[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 && fail "dpkg installed the launchers without $korrin_package"
    grep -q "depends on $korrin_package" "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "no missing dependency"; }
    "${dpkg_here[@]}" --purge korrin-launchers >/dev/null 2>&1
    mkdir -p "$work/stand-in/DEBIAN" "$work/stand-in/usr/bin"
    cp "$korrin" "$work/stand-in/usr/bin/korrin"
    cat >"$work/stand-in/DEBIAN/control" <<CONTROL
Package: $korrin_package
Version: 0.0-test
Architecture: $arch
Maintainer: the launchers' tests <tests@invalid>
Description: stand-in for korrin in the launchers' package test
CONTROL
    # Modes of their own: this script runs under umask 077.
    chmod -R u=rwX,go=rX "$work/stand-in"
    chmod 0755 "$work/stand-in/usr/bin/korrin"
    dpkg-deb --root-owner-group -b "$work/stand-in" "$work/stand-in.deb" >/dev/null
    "${dpkg_here[@]}" -i "$work/stand-in.deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "stand-in korrin"; }
    echo "dpkg refused the launchers without $korrin_package, and installed them with a stand-in for it"
fi
"${dpkg_here[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
bin=$root/usr/bin
[ -n "$korrin_package" ] || cp "$korrin" "$bin/korrin"

# The installed pages render; each launcher starts the korrin beside it as
# its tool, with its arguments.
"$(dirname "$0")/man_test.sh" pages "$root/usr/share/man/man1" "$@"
"$(dirname "$0")/installed_test.sh" "$bin" "$@"
echo "the launchers from the .deb start korrin"

# The same SOURCE_DATE_EPOCH, a second later: the same bytes.
sleep 1
pack "$work/again"
for package in "$deb" "$tarball"; do
    cmp "$package" "$work/again/${package##*/}" || fail "a second run changed ${package##*/}"
done
echo "a second run gave identical packages"
