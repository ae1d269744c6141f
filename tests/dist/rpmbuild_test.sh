#!/usr/bin/env bash
# The RPM that Fedora's package build makes: `rpmbuild -ba` of
# tests/dist/fedora/korrin-launchers.rpmbuild (its %check runs the whole suite)
# on a tarball of the sources, with Fedora's compiler and linker flags from
# .ci/distro-flags (entry fedora-41). Then the packages: the launchers in
# /usr/bin stripped, each with its build ID, and their debug information in
# the -debuginfo package, which find-debuginfo made, under that build ID.
# Usage: rpmbuild_test.sh SOURCE_DIR WORK_DIR (WORK_DIR is made afresh)
set -euo pipefail
source_dir=$(cd "$1" && pwd) work=$2
for tool in rpmbuild rpm2cpio cpio find-debuginfo eu-strip dwz gdb-add-index python3; do
    command -v "$tool" >/dev/null || {
        echo "skipped: $tool is missing (packages rpm, debugedit, elfutils, dwz, gdb, cpio, python3: .ci/install-packages rpmbuild)"
        exit 77
    }
done
here=$(cd "$(dirname "$0")" && pwd)
recipe=$here/fedora/korrin-launchers.rpmbuild
version=$(sed -n 's/^Version: *//p' "$recipe")
release=$(sed -n 's/^Release: *//p' "$recipe")
# The fedora-41 entry's flags.
flag() { # KEY
    awk -F': ' -v key="$1" '$1 == "name" { mine = $2 == "fedora-41" } mine && $1 == key { sub(/^[^:]*: /, ""); print }' \
        "$source_dir/.ci/distro-flags"
}
cxxflags=$(flag cxxflags) ldflags=$(flag ldflags)
if [ -z "$cxxflags" ] || [ -z "$ldflags" ]; then fail "no fedora-41 flags in .ci/distro-flags"; fi

rm -rf "$work"
mkdir -p "$work/SOURCES" "$work/stage/korrin-launchers-$version"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$work/stage/korrin-launchers-$version" -xf -
tar -C "$work/stage" -czf "$work/SOURCES/korrin-launchers-$version.tar.gz" "korrin-launchers-$version"
rm -rf "$work/stage"

# Debian's rpm has no database of the system's packages: --nodeps. Four
# jobs, as a Fedora builder of this size has.
rpmbuild -ba --nodeps --define "_topdir $work" --define "build_cxxflags $cxxflags" \
    --define "build_ldflags $ldflags" --define "_smp_ncpus_max 4" "$recipe"

# shellcheck source=tests/dist/package_checks.sh
. "$(dirname "$0")/package_checks.sh"
arch=$(rpm --eval '%{_arch}')
package=$work/RPMS/$arch/korrin-launchers-$version-$release.$arch.rpm
debuginfo=$work/RPMS/$arch/korrin-launchers-debuginfo-$version-$release.$arch.rpm
debugsource=$work/RPMS/$arch/korrin-launchers-debugsource-$version-$release.$arch.rpm
for file in "$package" "$debuginfo" "$debugsource" "$work/SRPMS/korrin-launchers-$version-$release.src.rpm"; do
    [ -f "$file" ] || fail "no $file: $(cd "$work" && find RPMS SRPMS -type f)"
done
for name in package debuginfo; do
    mkdir "$work/$name"
    (cd "$work/$name" && rpm2cpio "${!name}" | cpio -idm --quiet)
done

empty=$work/empty
mkdir -p "$empty"
for tool in drelby oskin; do
    split_debug "$work/package/usr/bin/$tool" "$work/debuginfo"
    fails_without_korrin "$work/package/usr/bin/$tool" "$empty"
done
