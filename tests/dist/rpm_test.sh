#!/usr/bin/env bash
# The RPM of a build (cpack -G RPM), packed under umask 077, which must not
# show in it. `run`: its name, its header (licence, the .deb's summary and
# description, Requires: the build's LAUNCHER_KORRIN_PACKAGE, a packager),
# exactly its files with their modes (launchers, compressed pages, the
# licence; no directory that is not its own); rpm installs it into a root of
# its own only together with korrin's package (a stand-in), and then the
# pages render and the launchers start the korrin beside them; a second run
# with the same SOURCE_DATE_EPOCH gives the same bytes. `rpmlint`: rpmlint
# finds nothing, with the project's settings and the filters (cmake/rpm/)
# that this build and this rpmlint need, every one of which matches.
# Usage: rpm_test.sh run|rpmlint SOURCE_DIR BUILD_DIR KORRIN VERSION STATIC TOOL...
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
mode=$1 source=$2 build=$3 korrin=$4 version=$5 static=$6
shift 6
umask 077

# shellcheck source=tests/dist/package_checks.sh
. "$(dirname "$0")/package_checks.sh"

need rpmbuild rpm
[ "$mode" = rpmlint ] && need rpmlint rpmlint
[ "$mode" = run ] && need groff groff-base

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pack() { # OUT_DIR
    SOURCE_DATE_EPOCH=1700000000 cpack -G RPM --config "$build/CPackConfig.cmake" -B "$1" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack failed"; }
}
pack "$work/out"
arch=$(uname -m)
rpm=$work/out/korrin-launchers-$version-1.$arch.rpm
[ -f "$rpm" ] || fail "no ${rpm##*/}; made: $(ls "$work/out")"

if [ "$mode" = rpmlint ]; then
    # The filters that this build and this rpmlint need, and only those, as
    # rpmlint reports a filter that matches nothing.
    rc=$source/cmake/rpm/korrin-launchers
    filters=("$rc.rpmlintrc")
    [ "$static" = ON ] && filters+=("$rc-static.rpmlintrc")
    # --version: the bare version ("2.4.0").
    rpmlint_version=$(rpmlint --version)
    [ "$(printf '%s\n' "$rpmlint_version" 2.5 | sort -V | head -1)" = 2.5 ] || filters+=("$rc-rpmlint-2.4.rpmlintrc")
    cat "${filters[@]}" >"$work/rpmlintrc"
    rpmlint -c "$source/cmake/rpm/rpmlint.toml" -r "$work/rpmlintrc" "$rpm" >"$work/rpmlint.log" 2>&1 || true
    grep -q ' 0 errors, 0 warnings' "$work/rpmlint.log" || { cat "$work/rpmlint.log"; fail "rpmlint reports findings"; }
    echo "rpmlint $rpmlint_version: no errors, no warnings, with ${filters[*]##*/}"
    exit 0
fi

# The header: what the .deb says, from the same settings.
query() { rpm -qp --queryformat "$1" "$rpm"; }
cat >"$work/settings.cmake" <<'SCRIPT'
include(${config})
file(WRITE ${out} "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
SCRIPT
cmake -Dconfig="$build/CPackConfig.cmake" -Dout="$work/expected-text" -P "$work/settings.cmake"
[ "$(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}')" = "korrin-launchers $version 1 $arch MIT" ] ||
    fail "header: $(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}')"
[ "$(query '%{SUMMARY}\n%{DESCRIPTION}')" = "$(cat "$work/expected-text")" ] ||
    fail "summary and description:"$'\n'"$(query '%{SUMMARY}\n%{DESCRIPTION}')"
if [ -z "$(query '%{PACKAGER}')" ] || [ "$(query '%{PACKAGER}')" = "(none)" ]; then fail "no Packager"; fi
[ "$(query '%{PREFIXES}')" = "(none)" ] || fail "relocatable: $(query '%{PREFIXES}')"

# Requires: korrin's package, as the build's cache sets it; a static build
# nothing else but rpm's own features, a dynamic one also its libraries.
KORRIN_PACKAGE=$(sed -n 's/^LAUNCHER_KORRIN_PACKAGE:STRING=//p' "$build/CMakeCache.txt")
korrin_package=${KORRIN_PACKAGE%% *}
requires=$(rpm -qpR "$rpm" | grep -v '^rpmlib(' || true)
if [ "$static" = ON ]; then
    # A Debian relation, "korrin (>= 2)", as RPM writes it: "korrin >= 2".
    expected_requires=$(sed 's/ *(\(.*\))/ \1/; s/<</</; s/>>/>/' <<<"$KORRIN_PACKAGE")
    [ "$requires" = "$expected_requires" ] ||
        fail "a static build should require \"$expected_requires\" only: $requires"
else
    grep -q '^libc\.so\.6' <<<"$requires" || fail "a dynamic build must require libc.so.6: $requires"
    grep -q "^$korrin_package\\b" <<<"$requires" || fail "no requirement of \"$KORRIN_PACKAGE\": $requires"
fi

# Exactly these files and directories, with these modes: nothing of the
# system's own directories (/usr/bin, /usr/share/man/man1, ...).
expected=$(printf '%s\n' "drwxr-xr-x /usr/share/licenses/korrin-launchers" \
    "-rw-r--r-- /usr/share/licenses/korrin-launchers/LICENSE")$'\n'
for tool in "$@"; do
    expected+="-rwxr-xr-x /usr/bin/$tool"$'\n'"-rw-r--r-- /usr/share/man/man1/$tool.1.gz"$'\n'
done
actual=$(rpm -qplv "$rpm" | awk '{ print $1, $NF }' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"${expected%$'\n'}")" ] || fail "the RPM holds:"$'\n'"$actual"
[ "$(rpm -qpl --licensefiles "$rpm")" = /usr/share/licenses/korrin-launchers/LICENSE ] ||
    fail "licence files: $(rpm -qpl --licensefiles "$rpm")"

# Installed by rpm into a root of its own, with a database of its own
# (nothing of this machine changes): refused without korrin's package, then
# installed together with a stand-in for it, which puts the example korrin
# in /usr/bin and, for a dynamic build, also stands for this machine's
# libraries, which no RPM database here lists.
root=$work/root
# As another user than root, rpm enters a root of its own only from inside
# a user namespace, which some sandboxes (a chroot, a container) forbid.
if [ "$(id -u)" != 0 ] && ! why=$(unshare --user --map-root-user true 2>&1); then
    echo "skipped: installing with rpm --root needs root or a user namespace, and none can be made here ($why)"
    exit 77
fi
rpm_here=(rpm --root "$root")
"${rpm_here[@]}" --initdb
"${rpm_here[@]}" -i "$rpm" >"$work/rpm.log" 2>&1 && fail "rpm installed the launchers without $korrin_package"
grep -q "$korrin_package.* is needed by korrin-launchers" "$work/rpm.log" || { cat "$work/rpm.log"; fail "no missing dependency"; }
provides=""
[ "$static" = ON ] || provides=$(grep -v "^$korrin_package\\b" <<<"$requires" | sed 's/^/Provides: /')
mkdir -p "$work/stand-in/SPECS"
cat >"$work/stand-in/SPECS/korrin.spec" <<SPEC
Name: $korrin_package
Version: 0.0
Release: test
Summary: stand-in for korrin in the launchers' package test
License: MIT
AutoReqProv: no
$provides
%description
The example korrin, standing in for korrin's package.
%install
install -D -m 0755 "$korrin" %{buildroot}/usr/bin/korrin
%files
/usr/bin/korrin
SPEC
rpmbuild --quiet -bb --define "_topdir $work/stand-in" --define "debug_package %{nil}" \
    --define "__os_install_post %{nil}" "$work/stand-in/SPECS/korrin.spec" >"$work/rpmbuild.log" 2>&1 ||
    { cat "$work/rpmbuild.log"; fail "stand-in korrin"; }
"${rpm_here[@]}" -i "$work"/stand-in/RPMS/*/*.rpm "$rpm" >"$work/rpm.log" 2>&1 ||
    { cat "$work/rpm.log"; fail "rpm -i failed"; }
echo "rpm refused the launchers without $korrin_package, and installed them with a stand-in for it"

# The installed pages render; each launcher starts the korrin beside it as
# its tool, with its arguments.
"$(dirname "$0")/man_test.sh" pages "$root/usr/share/man/man1" "$@"
"$(dirname "$0")/installed_test.sh" "$root/usr/bin" "$@"
echo "the launchers from the RPM start korrin"

# The same SOURCE_DATE_EPOCH, a second later: the same bytes.
sleep 1
pack "$work/again"
cmp "$rpm" "$work/again/${rpm##*/}" || fail "a second run changed ${rpm##*/}"
echo "a second run gave an identical RPM"
