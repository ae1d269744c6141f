# shellcheck shell=bash
# What the package tests share, sourced by them: `need PROGRAM PACKAGE`
# skips the test (status 77) when PROGRAM is not installed, naming the Debian
# package that brings it; `fail TEXT...` ends it as failed.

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
