#!/usr/bin/env bash
# Run inside the arm64 guest, in the source tree: the whole suite of the
# test-aarch64 cross build, then the release-aarch64 package as a user gets
# it: installed by dpkg (which refuses a package of another architecture),
# each launcher starting the example korrin beside it. Lintian, which reads
# a package of any architecture alike, checks it on the build machine.
# Usage: guest-suite.sh (from run-in-guest.sh, after both cross builds)
set -uo pipefail
status=0

# The tests labelled build-machine (builds with the cross compiler, and
# lintian) ran on the build machine before: .ci/arm64.
ctest --preset test-aarch64 --label-exclude build-machine || status=1

package() {
    local deb
    deb=$(ls build/release-aarch64/korrin-launchers_*_arm64.deb) || return 1
    echo "== $deb"
    dpkg -i "$deb" >/dev/null || { echo "FAIL: dpkg -i"; return 1; }
    cp build/release-aarch64/bin/korrin /usr/bin/korrin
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
    rm /usr/bin/korrin
    dpkg -r korrin-launchers >/dev/null
    return $failed
}
package || status=1
exit $status
