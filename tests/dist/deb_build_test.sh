#!/usr/bin/env bash
# The package build a Debian maintainer would make: tests/dist/debian as the
# debian/ directory of a copy of the sources, `dpkg-buildpackage -us -uc -b`
# (debhelper's cmake build system, build type None, the build directory
# obj-<triplet>/ inside the sources, dh_auto_test running the whole suite),
# with the caller's environment (CC, CXX, DEB_BUILD_OPTIONS, HOME; .ci/releases
# gives sbuild's: an ordinary user, no network, a HOME that does not exist).
# Then the packages: the launchers in /usr/bin stripped, each with its build
# ID, their debug information in the -dbgsym package under that build ID, and
# the packaged launchers without korrin fail with the README's line and 127.
# Usage: deb_build_test.sh SOURCE_DIR WORK_DIR (WORK_DIR is made afresh)
set -euo pipefail
source_dir=$1 work=$2
for tool in dpkg-buildpackage dh python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (package debhelper, dpkg-dev, python3)"; exit 77; }
done
version=$(dpkg-parsechangelog -l "$source_dir/tests/dist/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
tree=$work/korrin-launchers-$version
mkdir -p "$tree"
# What git knows of, with what is not committed yet, as .ci/distros copies it.
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
cp -r "$source_dir/tests/dist/debian" "$tree/debian"

echo "CC=${CC:-} CXX=${CXX:-} DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-} HOME=$HOME ($([ -d "$HOME" ] && echo exists || echo does not exist))"
(cd "$tree" && dpkg-buildpackage -us -uc -b)

# shellcheck source=tests/dist/package_checks.sh
. "$(dirname "$0")/package_checks.sh"
deb=$work/korrin-launchers_${version}_$arch.deb
dbgsym=$work/korrin-launchers-dbgsym_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"
[ -f "$dbgsym" ] || fail "no debug package $dbgsym (dh_strip made none: are the launchers stripped at link time, or without a build ID?)"
dpkg-deb -x "$deb" "$work/package"
dpkg-deb -x "$dbgsym" "$work/dbgsym"

empty=$work/empty
mkdir -p "$empty"
for tool in drelby oskin; do
    launcher=$work/package/usr/bin/$tool
    [ -x "$launcher" ] || fail "the package has no /usr/bin/$tool"
    info=$(python3 "$here/elf_debug.py" "$launcher")
    build_id=$(sed -n 's/^build-id //p' <<<"$info")
    [ "$build_id" != none ] || fail "$tool has no build ID"
    grep -qx 'symtab no' <<<"$info" || fail "$tool is packaged with its symbols"
    debug=$work/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    [ -f "$debug" ] || fail "the debug package has no $debug: $(cd "$work/dbgsym" && find . -type f)"
    info=$(python3 "$here/elf_debug.py" "$debug")
    grep -qx 'debug-info yes' <<<"$info" || fail "$debug holds no debug information"
    grep -qx "build-id $build_id" <<<"$info" || fail "$debug is of another build: $info"
    fails_without_korrin "$launcher" "$empty"
    echo "$tool: stripped in the package, build ID $build_id, debug information in the -dbgsym package"
done
