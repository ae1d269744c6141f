#!/usr/bin/env bash
# The launchers inside a korrin project of its own (parent/), taken in one
# way, checked from outside: configure prints no CMake warning, the
# parent's ctest holds only its own two tests and passes them, the built and
# the installed launchers (three, one through LAUNCHER_TOOLS) start the
# parent's korrin, and the parent's install component holds korrin, the
# launchers and their pages, and nothing else. Ways:
#   subdirectory-ninja  add_subdirectory of the source tree, Ninja
#   subdirectory-make   add_subdirectory of a copy inside the parent, Makefiles
#   multi-config        add_subdirectory, Ninja Multi-Config, the sanitizers in
#                       the Debug configuration's flags: the launchers in the
#                       configuration's directory, beside korrin, and lean
#   fetch-source        FetchContent from the source tree; no bin/ in the parent
#   fetch-git           FetchContent from a file:// git repository; installed
#                       into libexec/korrin
#   sanitize            add_subdirectory into a -fsanitize=address,undefined
#                       parent: the launchers still lean, the flags set aside
#   package             find_package of a copy installed alone with
#                       LAUNCHER_CMAKE_PACKAGE=ON (and 2.0 refused)
# Exits 77 when a tool the way needs is missing.
# Usage: embed_test.sh WAY SOURCE_DIR COMPILER_OPTION
set -euo pipefail
way=$1 source=$2 compiler_option=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $way: $*"
    exit 1
}
need() {
    command -v "$1" >/dev/null || { echo "skipped: $way needs $1"; exit 77; }
}
run() { # LOG COMMAND...: runs COMMAND, shows its output only when it fails
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log"; fail "$* failed"; }
}
# The sources, copied to DIRECTORY.
copy_sources() {
    # shellcheck source=tests/source_files.sh
    . "$here/../source_files.sh"
    mkdir -p "$1"
    source_files "$source" | tar -C "$source" --null -T - -cf - | tar -C "$1" -xf -
}

parent=$work/parent
cp -r "$here/parent" "$parent"
generator=Ninja
options=(-DWAY=subdirectory "-DLAUNCHERS=$source")
bin=/bin installdir=bin
tools=(drelby oskin grell)
installed=(bin/korrin share/man/man1/drelby.1 share/man/man1/grell.1 share/man/man1/oskin.1)
# The one configuration built, as a single-configuration build's type or as
# the configuration of a multi-configuration one.
configuration=(-DCMAKE_BUILD_TYPE=Debug) build_configuration=()
case $way in
subdirectory-ninja) ;;
multi-config)
    generator="Ninja Multi-Config"
    bin=/bin/Debug
    configuration=() build_configuration=(--config Debug)
    options+=("-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=address,undefined"
              "-DCMAKE_EXE_LINKER_FLAGS_DEBUG=-fsanitize=address,undefined")
    ;;
subdirectory-make)
    generator="Unix Makefiles"
    copy_sources "$parent/launchers"
    options=(-DWAY=subdirectory -DLAUNCHERS=launchers)
    ;;
fetch-source)
    options=(-DWAY=fetch-source "-DLAUNCHERS=$source" -DPARENT_BIN=OFF)
    bin=""
    ;;
fetch-git)
    need git
    copy_sources "$work/repository"
    git -C "$work/repository" init -q
    git -C "$work/repository" add -A
    git -C "$work/repository" -c user.name=test -c user.email=test@example.org commit -qm sources
    options=(-DWAY=fetch-git "-DLAUNCHERS=file://$work/repository"
             "-DLAUNCHERS_TAG=$(git -C "$work/repository" rev-parse HEAD)" -DKORRIN_INSTALL_DIR=libexec/korrin)
    installdir=libexec/korrin
    installed=(libexec/korrin/korrin share/man/man1/drelby.1 share/man/man1/grell.1 share/man/man1/oskin.1)
    ;;
sanitize)
    options+=("-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
    ;;
package)
    run "$work/alone.log" cmake -S "$source" -B "$work/alone" -G Ninja "$compiler_option" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF -DLAUNCHER_CMAKE_PACKAGE=ON "-DLAUNCHER_TOOLS=drelby;oskin;grell" \
        "-DCMAKE_INSTALL_PREFIX=$work/stage" -DCMAKE_INSTALL_LIBDIR=lib
    run "$work/alone.log" cmake --build "$work/alone" --target korrin_launchers launcher_man_pages
    run "$work/alone.log" cmake --install "$work/alone"
    options=(-DWAY=package "-DLAUNCHERS=$work/stage")
    installed+=(lib/cmake/korrin_launchers/korrin_launchersConfig.cmake
                lib/cmake/korrin_launchers/korrin_launchersConfigVersion.cmake)
    ;;
*) fail "unknown way" ;;
esac
for tool in "${tools[@]}"; do installed+=("$installdir/$tool"); done
[[ "$generator" != Ninja* ]] || need ninja
# A parent built with the sanitizers needs the compiler's sanitizer runtime,
# which a compiler may lack (clang without its libclang-rt package, as in a
# package build that does not ask for it).
if [ "$way" = sanitize ] || [ "$way" = multi-config ]; then
    echo 'int main() {}' >"$work/sanitized.cpp"
    "${compiler_option#-DCMAKE_CXX_COMPILER=}" -fsanitize=address,undefined "$work/sanitized.cpp" \
        -o "$work/sanitized" >"$work/sanitized.log" 2>&1 ||
        { echo "skipped: $way needs a compiler that links -fsanitize=address,undefined:"; cat "$work/sanitized.log"; exit 77; }
fi

build=$work/build
run "$work/configure.log" cmake -S "$parent" -B "$build" -G "$generator" "$compiler_option" -Werror=dev \
    "${configuration[@]}" "-DCMAKE_INSTALL_PREFIX=$work/stage" "${options[@]}"
! grep -q 'CMake Warning' "$work/configure.log" || { cat "$work/configure.log"; fail "configure warned"; }
if [ "$way" = sanitize ] || [ "$way" = multi-config ]; then
    grep -q 'set aside from the compiler flags: -fsanitize=address,undefined' "$work/configure.log" ||
        { cat "$work/configure.log"; fail "configure did not say that it set the sanitizers aside"; }
fi
run "$work/build.log" cmake --build "$build" "${build_configuration[@]}"
run "$work/install.log" cmake --install "$build" --component korrin "${build_configuration[@]}"

# The parent's tests, and only those.
ctest --test-dir "$build" -C Debug --show-only=json-v1 >"$work/tests.json"
names=$(python3 -c 'import json, sys; print(" ".join(sorted(t["name"] for t in json.load(sys.stdin)["tests"])))' \
    <"$work/tests.json")
[ "$names" = "grell_starts_korrin korrin_runs" ] || fail "the parent's ctest holds: $names"
run "$work/ctest.log" ctest --test-dir "$build" -C Debug --output-on-failure

# Each launcher, built and installed, starts the korrin beside it: the
# parent's. In the package way the built ones are the installed ones.
starts() { # LAUNCHER TOOL
    local output
    output=$("$1" x 2>&1) || fail "$1: $output"
    [[ "$output" == "parent korrin "*"$2"*" x" ]] || fail "$1 started something else: $output"
}
[ "$way" = package ] || [ "$(cat "$build/launcher-file-Debug.txt")" = "$build$bin/grell" ] ||
    fail "korrin_launchers::grell is $(cat "$build/launcher-file-Debug.txt"), not $build$bin/grell"
for tool in "${tools[@]}"; do
    [ "$way" = package ] || starts "$build$bin/$tool" "$tool"
    starts "$work/stage/$installdir/$tool" "$tool"
done

# The install holds what the parent and the launchers install, nothing else.
expected=$(printf '%s\n' "${installed[@]}" | sort)
found=$(cd "$work/stage" && find . -type f | sed 's|^\./||' | sort)
[ "$found" = "$expected" ] || fail "the install holds:
$found
and not:
$expected"

# The launchers as shipped: static, with no program interpreter, whatever
# the parent's flags.
if [ "$way" = sanitize ] || [ "$way" = multi-config ]; then
    python3 - "$work/stage/bin/drelby" <<'PYTHON' || fail "the sanitized parent's drelby is not a static program"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"\x7fELF" and data[4] in (1, 2) and data[5] in (1, 2), "not an ELF file"
# Either class and byte order: the build machine's own.
order = "<" if data[5] == 1 else ">"
if data[4] == 2:
    phoff, = struct.unpack_from(order + "Q", data, 0x20)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
else:
    phoff, = struct.unpack_from(order + "I", data, 0x1c)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 0x2a)
types = [struct.unpack_from(order + "I", data, phoff + i * phentsize)[0] for i in range(phnum)]
sys.exit(3 in types)  # PT_INTERP
PYTHON
fi
echo "PASS: $way"
