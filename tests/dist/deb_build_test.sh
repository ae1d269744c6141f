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
    split_debug "$work/package/usr/bin/$tool" "$work/dbgsym"
    fails_without_korrin "$work/package/usr/bin/$tool" "$empty"
done
