# shellcheck shell=bash
# What the package tests share, sourced by them: `need PROGRAM PACKAGE`
# skips the test (status 77) when PROGRAM is not installed, naming the Debian
# package that brings it; `fail TEXT...` ends it as failed;
# `fails_without_korrin LAUNCHER EMPTY_DIR` checks that a packaged launcher
# without its korrin ends with the README's line and status 127.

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
fails_without_korrin() { # LAUNCHER EMPTY_DIR
    local output status=0
    output=$(cd "$2" && "$1" one 2>&1) || status=$?
    # shellcheck disable=SC2016 # the backquotes are the message's own
    if [ "$status" != 127 ] || [ "$output" != 'Failed to exec `korrin`: No such file or directory (os error 2)' ]; then
        fail "$1 without korrin: status $status, printed: $output"
    fi
}
