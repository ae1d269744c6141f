#!/usr/bin/env bash
# The reproducer of an emulator's stall (docs/architectures.md, "Translated
# code under load"), run inside a guest: PROGRAM is copied onto /tmp
# (tmpfs) and run from there LAUNCHES times, PARALLEL at a time (its output
# and status are of no interest: a launcher without korrin beside it fails
# fast, after running its code), then the copy is removed and 16 MiB
# written onto /tmp, both on the first processor, so that the pages the
# copy freed (kept on that processor's lists) are taken again. It prints
# how long the launches and that write took. Where the emulator keeps the
# code it translated per virtual address and the kernel randomises where a
# static-pie program is loaded, the write takes seconds after a few hundred
# launches and stalls the guest's kernel after a thousand.
# Usage: code-page-reuse.sh PROGRAM LAUNCHES [PARALLEL]
#   e.g. bash tests/guest/run-in-guest.sh ppc64el "$PWD" bash \
#        tests/guest/code-page-reuse.sh build/ports/ppc64el-test/bin/drelby 800
set -euo pipefail
program=${1:?usage: code-page-reuse.sh PROGRAM LAUNCHES [PARALLEL]}
launches=${2:?usage: code-page-reuse.sh PROGRAM LAUNCHES [PARALLEL]}
parallel=${3:-1}

echo "code-page-reuse: $(uname -r), pages of $(getconf PAGESIZE) bytes," \
    "randomize_va_space=$(cat /proc/sys/kernel/randomize_va_space)"
copy=$(mktemp -d)
cp "$program" "$copy/program"
started=$EPOCHREALTIME
for ((client = 0; client < parallel; client++)); do
    (for ((i = 0; i < launches; i++)); do "$copy/program" >/dev/null 2>&1 || true; done) &
done
wait
ran=$EPOCHREALTIME
taskset -c 0 rm -rf "$copy"
other=$(mktemp -d)
taskset -c 0 dd if=/dev/zero of="$other/file" bs=64k count=256 status=none
written=$EPOCHREALTIME
rm -rf "$other"
awk -v p="$parallel" -v n="$launches" -v a="$started" -v b="$ran" -v c="$written" \
    'BEGIN { printf "code-page-reuse: %d x %d launches in %.2f s; then the copy removed and 16 MiB written in %.2f s\n", p, n, b - a, c - b }'
