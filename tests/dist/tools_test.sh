#!/usr/bin/env bash
# LAUNCHER_TOOLS in a build of its own. `extra`: added names get launchers
# that forward their names byte for byte, installed with the others into a
# chosen bindir, and manual pages that show them: a plain name, names that
# are CMake's own target names or were the project's, and names with bytes
# that build tools or roff treat specially.
# A cross build splits `extra` in two: `extra-build` configures, builds and
# installs into STAGE_DIR on the build machine, `extra-check` checks that
# stage on the target, which needs no compiler then.
# `bad`: each name of the table stops the configure step with its message.
# COMPILER_OPTION chooses the compiler of those builds: -DCMAKE_CXX_COMPILER=...
# or, for a cross build, -DCMAKE_TOOLCHAIN_FILE=...
# Usage: tools_test.sh extra SOURCE_DIR GENERATOR COMPILER_OPTION KORRIN
#        tools_test.sh extra-build SOURCE_DIR GENERATOR COMPILER_OPTION STAGE_DIR
#        tools_test.sh extra-check STAGE_DIR KORRIN
#        tools_test.sh bad SOURCE_DIR GENERATOR COMPILER_OPTION
set -euo pipefail
mode=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
configure() {
    cmake -S "$source" -B "$work/build" -G "$generator" "$compiler_option" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
}
case $mode in
    extra | extra-build | bad) source=$2 generator=$3 compiler_option=$4 ;;
    extra-check) ;;
    *) fail "unknown mode $mode" ;;
esac

# Each added name, and the name as the example korrin shows it (bytes outside
# printable ASCII as \xNN).
table=$(cat <<'TABLE'
grell|grell
install|install
test|test
clean|clean
all|all
package|package
launchers|launchers
korrin_launchers|korrin_launchers
launch_bench|launch_bench
man_pages|man_pages
launcher_man_pages|launcher_man_pages
korrin_example|korrin_example
hash#tag|hash#tag
-odd $'`%?*&|-odd $'`%?*&
${HOME}@x@|${HOME}@x@
mäh tool|m\xC3\xA4h tool
.dot|.dot
'quote|'quote
a^b~c|a^b~c
TABLE
)

tools=(drelby oskin)
while IFS='|' read -r tool shown; do tools+=("$tool"); done <<<"$table"

build_extra() { # STAGE_DIR: the launchers and pages installed under STAGE_DIR/usr
    local list
    list=$(IFS=';'; echo "${tools[*]}")
    configure "-DLAUNCHER_TOOLS=$list" -DCMAKE_INSTALL_BINDIR=libexec/korrin >"$work/log" 2>&1 ||
        { cat "$work/log"; fail "configure failed"; }
    cmake --build "$work/build" --target korrin_launchers launcher_man_pages >"$work/log" 2>&1 || { cat "$work/log"; fail "build failed"; }
    local tool
    for tool in "${tools[@]}"; do
        [ -f "$work/build/man/$tool.1" ] || fail "the build left no page man/$tool.1"
    done
    rm -rf "$1"
    DESTDIR=$1 cmake --install "$work/build" --prefix /usr >/dev/null
}

check_extra() { # STAGE_DIR KORRIN
    local bin=$1/usr/libexec/korrin
    [ -d "$bin" ] || fail "no $bin: extra-build makes it"
    cp "$2" "$bin/korrin"
    local installed
    installed=$(cd "$bin" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)
    [ "$installed" = "$(printf '%s\n' "${tools[@]}" korrin | LC_ALL=C sort)" ] ||
        fail "installed: $installed"
    local failures=0 first
    while IFS='|' read -r tool shown; do
        first=$("$bin/$tool" x | head -1)
        if [ "$first" = "korrin, acting as \"$shown\"" ]; then
            echo "launcher \"$tool\" started korrin as \"$shown\""
        else
            echo "FAIL: $tool: korrin printed: $first"
            failures=$((failures + 1))
        fi
    done <<<"$table"
    [ "$failures" -eq 0 ] || fail "$failures launchers did not forward their names"
    # Each name's manual page, with the name in it as it is.
    "$(dirname "$0")/man_test.sh" pages "$1/usr/share/man/man1" "${tools[@]}"
}

case $mode in
    extra)
        build_extra "$work/stage"
        check_extra "$work/stage" "$5"
        exit 0
        ;;
    extra-build)
        build_extra "$5"
        echo "built and installed into $5"
        exit 0
        ;;
    extra-check)
        check_extra "$2" "$3"
        exit 0
        ;;
esac

# Configure once with the default list, then each bad list in turn on a copy
# of that cache, so that only the first run detects the compiler.
configure >"$work/log" 2>&1 || { cat "$work/log"; fail "configure with the default list failed"; }
cp "$work/build/CMakeCache.txt" "$work/cache.good"

# A NUL byte cannot be handed to CMake at all (a value ends at one), so it has
# no row here.
long=$(printf 'x%.0s' {1..256})
failures=0
while IFS='|' read -r list message; do
    list=$(printf '%b' "$list")
    cp "$work/cache.good" "$work/build/CMakeCache.txt"
    if configure "-DLAUNCHER_TOOLS=${list//LONG/$long}" >"$work/log" 2>&1; then
        echo "FAIL: LAUNCHER_TOOLS=$list configured"
        failures=$((failures + 1))
    elif ! tr '\n' ' ' <"$work/log" | tr -s ' ' | grep -qF "$message"; then
        echo "FAIL: LAUNCHER_TOOLS=$list: no \"$message\" in:"
        cat "$work/log"
        failures=$((failures + 1))
    else
        echo "refused:$(sed -n '/^CMake Error/,/^$/p' "$work/log" | sed 1d | tr -s ' \n' ' ')"
    fi
done <<'TABLE'
|LAUNCHER_TOOLS is empty
drelby;;oskin|invalid tool name "": it is empty
drelby;a/b|invalid tool name "a/b": it contains a "/"
/usr|contains a "/"
say"hi|invalid tool name "say"hi": it contains a quote or a backslash
back\\slash|contains a quote or a backslash
tab\tbed|invalid tool name "tab\x09bed": it contains a control character
line\nfeed|invalid tool name "line\x0afeed": it contains a control character
bell\x07|invalid tool name "bell\x07": it contains a control character
del\x7f|invalid tool name "del\x7f": it contains a control character
.|"." and ".." name directories
..|"." and ".." name directories
korrin|korrin itself lies beside the launchers
LONG|a file name has at most 255 bytes
oskin;drelby;oskin|the tool name "oskin" is listed twice
TABLE
[ "$failures" -eq 0 ] || fail "$failures names were not refused as they should be"
