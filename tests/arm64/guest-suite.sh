#!/usr/bin/env bash
# Run inside the guest, in the source tree: the whole suite of a cross
# test build, then a cross release build's package as a user gets it:
# installed by dpkg (which refuses a package of another architecture), each
# launcher starting the example korrin beside it. Lintian, which reads a
# package of any architecture alike, checks it on the build machine.
# Usage: guest-suite.sh [TEST_BUILD RELEASE_BUILD] (from run-in-guest.sh,
# after both cross builds; by default build/test-aarch64 and
# build/release-aarch64)
set -uo pipefail
test_build=${1:-build/test-aarch64}
release=${2:-build/release-aarch64}
status=0

# The tests labelled build-machine (builds with the cross compiler, and
# lintian) ran on the build machine before: .ci/arm64, .ci/ports. Any
# failure fails the run, in every guest.
ctest --test-dir "$test_build" --label-exclude build-machine --output-on-failure --no-tests=error -j4 || status=1

# korrin's own package is not part of this project: a stand-in of that
# name installs the example korrin as /usr/bin/korrin, so that dpkg accepts
# the launchers' dependency on it.
stand_in() { # OUT_DEB
    local dir
    dir=$(mktemp -d)
    mkdir -p "$dir/DEBIAN" "$dir/usr/bin"
    install -m 0755 "$release/bin/korrin" "$dir/usr/bin/korrin"
    cat >"$dir/DEBIAN/control" <<CONTROL
Package: korrin
Version: 0.0-test
Architecture: $(dpkg --print-architecture)
Maintainer: the launchers' tests <tests@invalid>
Description: stand-in for korrin in the launchers' package test
CONTROL
    dpkg-deb --root-owner-group -b "$dir" "$1" >/dev/null
    local built=$?
    rm -rf "$dir"
    return $built
}

package() {
    local deb
    deb=$(ls "$release"/korrin-launchers_*_"$(dpkg --print-architecture)".deb) || return 1
    echo "== $deb"
    stand_in /tmp/korrin-stand-in.deb || { echo "FAIL: no stand-in korrin package"; return 1; }
    dpkg -i /tmp/korrin-stand-in.deb >/dev/null || { echo "FAIL: dpkg -i of the stand-in korrin"; return 1; }
    dpkg -i "$deb" >/dev/null || { echo "FAIL: dpkg -i"; return 1; }
    local tool output failed=0
    for tool in drelby oskin; do
        output=$(cd / && "$tool" 'two words')
        if [ "$output" = "korrin, acting as \"$tool\"
started as \"/usr/bin/korrin\"
1 argument:
  1: \"two words\"" ]; then
            echo "installed $tool started korrin as \"$tool\""
        else
            echo "FAIL: installed $tool printed:"$'\n'"$output"
            failed=1
        fi
    done
    dpkg --purge korrin-launchers korrin >/dev/null
    return $failed
}
package || status=1
exit $status
