# shellcheck shell=bash
# What the package tests share, sourced by them: `need PROGRAM PACKAGE`
# skips the test (status 77) when PROGRAM is not installed, naming the Debian
# package that brings it; `fail TEXT...` ends it as failed;
# `fails_without_korrin LAUNCHER EMPTY_DIR` checks that a packaged launcher
# without its korrin ends with the README's line and status 127;
# `split_debug LAUNCHER DEBUG_ROOT` checks that a package build stripped the
# launcher and kept its debug information under DEBUG_ROOT's
# /usr/lib/debug/.build-id, and prints where.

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
split_debug() { # LAUNCHER DEBUG_ROOT
    local info build_id debug
    [ -x "$1" ] || fail "the package has no ${1##*/}"
    info=$(python3 "$(dirname "${BASH_SOURCE[0]}")/elf_debug.py" "$1")
    build_id=$(sed -n 's/^build-id //p' <<<"$info")
    [ "$build_id" != none ] || fail "$1 has no build ID"
    grep -qx 'symtab no' <<<"$info" || fail "$1 is packaged with its symbols"
    grep -qx 'debug-info no' <<<"$info" || fail "$1 is packaged with its debug information"
    debug=$2/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    [ -e "$debug" ] || fail "the debug package has no ${debug#"$2"}: $(cd "$2" && find . ! -type d)"
    info=$(python3 "$(dirname "${BASH_SOURCE[0]}")/elf_debug.py" "$debug")
    grep -qx 'debug-info yes' <<<"$info" || fail "$debug holds no debug information"
    grep -qx "build-id $build_id" <<<"$info" || fail "$debug is of another build: $info"
    echo "${1##*/}: stripped in the package, build ID $build_id, its debug information in ${debug#"$2"}"
}
fails_without_korrin() { # LAUNCHER EMPTY_DIR
    local output status=0
    output=$(cd "$2" && "$1" one 2>&1) || status=$?
    # shellcheck disable=SC2016 # the backquotes are the message's own
    if [ "$status" != 127 ] || [ "$output" != 'Failed to exec `korrin`: No such file or directory (os error 2)' ]; then
        fail "$1 without korrin: status $status, printed: $output"
    fi
}
