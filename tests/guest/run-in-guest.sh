#!/usr/bin/env bash
# Runs a command inside the guest of ARCHITECTURE that build-guest.sh made:
# a full machine of that architecture, emulated (no KVM needed) as its row
# of cmake/architectures.txt says, which sees DIRECTORY at the same absolute
# path as the host does (a 9p share, so that the absolute paths compiled
# into the tests hold) and runs COMMAND there as root. The guest's console,
# the command's output with it, is shown as it comes.
# What the guest writes into DIRECTORY belongs to DIRECTORY's owner: run by
# root for a directory of another user's, the emulator drops to that user
# once the machine is loaded.
# Usage: run-in-guest.sh ARCHITECTURE DIRECTORY COMMAND [ARGUMENT...]
# Exits with the command's status, or 1 when the guest cannot be started or
# did not finish (crash, panic, or the row's time limit for the suite, or
# ${LAUNCHER_GUEST_TIMEOUT} seconds, passed), or when the guest's kernel
# reported a fault of its own (below: the console's watch).
# The whole console is kept in ${LAUNCHER_GUEST_CONSOLE:-<cache>/console.log}.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "run-in-guest: $*" >&2
    exit 1
}
[ $# -ge 3 ] || fail "usage: run-in-guest.sh ARCHITECTURE DIRECTORY COMMAND [ARGUMENT...]"
arch=$1
shift
cache=${LAUNCHER_GUEST_CACHE:-$HOME/.cache/korrin-launchers/$arch-guest}

# The emulator, its machine and processor, memory and processors, the
# kernel's console and the device of a 9p share (virtio over PCI, or over
# s390x's channel I/O), from the architecture's row. Some rows' reasons:
# arm64's processor has every feature QEMU emulates, but pointer
# authentication with QEMU's own algorithm instead of the architecture's
# QARMA5, which costs minutes of emulation in a kernel and user space built
# to use it. armhf and armel boot the same kernel, for ARMv7 with large
# physical addresses, on a Cortex-A15. ppc64el: software emulation has none
# of the processor's fixes for speculative execution that pseries asks for
# by default, and QEMU warns about each one at every boot unless the
# machine is told it lacks them; Debian's kernel there has 64 KiB pages, and
# the root file system in memory gives every small file whole pages: the
# root takes about 840 MiB, more than half of what 2 GiB leave beside the
# kernel and the initramfs, hence 4 GiB. The MIPS Malta board has one
# processor for this kernel, a 64-bit one of MIPS64 release 2 as Debian's
# mips64el needs, at most 2 GiB. riscv64's firmware is the OpenSBI that
# QEMU ships (its default -bios). No VGA where the machine would look for
# its firmware.
# shellcheck source=.ci/architectures
source "$here/../../.ci/architectures"
fact() { architecture_fact "$arch" "$1"; }
machine_line=$(fact machine) || exit 1
[ -n "$machine_line" ] || fail "no guest known for \"$arch\" (${guest_architectures[*]})"
read -ra machine <<<"$machine_line"
package=$(fact system) console=$(fact console) share=$(fact share) cpus=$(fact cpus) memory=$(fact memory)
read -r _ suite_limit <<<"$(fact limits)"
timeout=${LAUNCHER_GUEST_TIMEOUT:-$suite_limit}

command -v "${machine[0]}" >/dev/null 2>&1 ||
    fail "${machine[0]} is not installed (Debian package $package): no $arch machine can be emulated here:" \
        "sudo bash .ci/install-packages guest-$arch"
if [ ! -f "$cache/vmlinuz" ] || [ ! -f "$cache/initrd.cpio" ]; then
    fail "no guest in $cache: build it as root with tests/guest/build-guest.sh $arch"
fi
tree=$(cd "$1" && pwd -P)
shift
# The path reaches the guest on the kernel's command line, split at blanks.
case $tree in
    *[[:space:]]*) fail "the shared directory's path holds a blank: $tree" ;;
esac

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
{
    printf 'cd %q || exit 1\n' "$tree"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$run/payload"

# The share's files are created, read and written by the emulator's own
# user. As root it gives them the owners and modes the guest sets
# (passthrough); as anyone else it cannot change an owner, and leaves them
# its own (none).
model=passthrough
runas=()
owner=$(stat -c %U "$tree")
if [ "$(id -u)" = 0 ] && [ "$owner" != root ]; then
    runas=(-runas "$owner")
    chown "$owner" "$run"
fi
[ "$(id -u)" = 0 ] && [ ${#runas[@]} = 0 ] || model=none

# The guest powers itself off once it has written the command's status.
# Now and then (seen with s390x on a 2-core machine) the emulator stays up,
# idle, after the guest's power-off: a minute after the status appears it
# is stopped. Its output is not the script's, so that no pipe waits for it.
(
    while [ ! -f "$run/status" ]; do sleep 2; done
    sleep 60
    pkill -f -- "path=$run," || true
) </dev/null >/dev/null 2>&1 &
watcher=$!

# ---- the console's watch ------------------------------------------------------
# A guest's kernel that reports a fault of its own (a soft or hard lockup, an
# RCU stall, an oops, a BUG, a panic) has stopped being a fair place to run
# tests, whatever the command's status: the run fails as soon as the report
# is complete, rather than when the time limit ends a guest that hangs. The
# kernel's messages are told from the command's output by their time stamp;
# those of level 4 (warnings: the registers and call trace that follow a
# lockup's or an oops's first line) and above reach the console
# (loglevel=5), fewer when LAUNCHER_GUEST_LOGLEVEL says so. The whole console
# is kept in a file, the last run's in the cache unless
# LAUNCHER_GUEST_CONSOLE names another.
console_log=${LAUNCHER_GUEST_CONSOLE:-$cache/console.log}
loglevel=${LAUNCHER_GUEST_LOGLEVEL:-5}
kernel_fault='\[ *[0-9]+\.[0-9]+\] .*(soft lockup|hard LOCKUP|detected stalls? on CPU|self-detected stall|rcu_[a-z]+ kthread (timer wakeup|starved)|Oops|Kernel panic|kernel BUG at|BUG: |Unable to handle kernel|general protection fault|Internal error: |Unrecoverable|blocked for more than [0-9]+ seconds)'
# Copies the console, without its carriage returns, to standard output and
# the log. From the first fault it waits 10 s more (the rest of the report),
# then stops the emulator (its pid from -pidfile) and leaves the fault's
# line number in $run/fault.
console_line() { # LINE
    local line=${1%$'\r'}
    printf '%s\n' "$line"
    printf '%s\n' "$line" >>"$console_log"
    if [ -z "$fault_at" ] && [[ $line =~ $kernel_fault ]]; then
        fault_at=$SECONDS
        wc -l <"$console_log" >"$run/fault"
    fi
}
watch_console() {
    local part pending='' status
    fault_at=''
    : >"$console_log"
    while :; do
        # A read that times out keeps what it read of a line in part.
        if IFS= read -r -t 1 part; then
            console_line "$pending$part"
            pending=
        else
            status=$?
            pending+=$part
            if [ "$status" -le 128 ]; then
                [ -z "$pending" ] || console_line "$pending"
                break
            fi
        fi
        if [ -n "$fault_at" ] && [ "$fault_at" != stopped ] && [ $((SECONDS - fault_at)) -ge 10 ] && [ -f "$run/emulator.pid" ]; then
            kill "$(cat "$run/emulator.pid")" 2>/dev/null || true
            fault_at=stopped
        fi
    done
}
# The report: the fault's first line and what followed it, at most 60 lines.
show_fault() {
    echo "run-in-guest: the guest's kernel reported a fault (console in $console_log):" >&2
    tail -n "+$(cat "$run/fault")" "$console_log" | head -n 60 >&2
    fail "the guest's kernel failed; the command's result does not count"
}

# Where the row names UEFI firmware (build-guest.sh copies it from the
# guest's release), the machine starts from it and the firmware starts the
# kernel: QEMU hands it the kernel, the initramfs and the command line
# through fw_cfg, where EDK II's loader on LoongArch's virt machine finds
# them, and the firmware gives the kernel its ACPI tables. LoongArch's
# Debian kernel is an EFI zboot image (zstd) that QEMU 10 cannot start
# itself, and even unpacked it then finds no ACPI tables, takes the machine
# for one with a PC keyboard controller, and oopses probing it.
firmware=()
if [ -n "$(fact firmware)" ]; then
    [ -f "$cache/firmware" ] || fail "no firmware in $cache: build the guest again with tests/guest/build-guest.sh $arch"
    firmware=(-bios "$cache/firmware")
fi

# -no-reboot with panic=-1: a guest whose init dies stops the emulator
# instead of booting again.
started=$SECONDS
set +e
timeout --kill-after=10 "$timeout" "${machine[@]}" \
    -smp "$cpus" -m "$memory" -nographic -no-reboot -nic none -pidfile "$run/emulator.pid" \
    "${firmware[@]}" -kernel "$cache/vmlinuz" -initrd "$cache/initrd.cpio" \
    -append "console=$console panic=-1 quiet loglevel=$loglevel korrin.tree=$tree" \
    -fsdev "local,path=$tree,security_model=$model,id=tree" -device "$share,fsdev=tree,mount_tag=tree" \
    -fsdev "local,path=$run,security_model=$model,id=run" -device "$share,fsdev=run,mount_tag=run" "${runas[@]}" \
    </dev/null 2>&1 | watch_console
emulator=${PIPESTATUS[0]}
set -e
kill "$watcher" 2>/dev/null || true
echo "run-in-guest: the guest ran for $((SECONDS - started)) s"
[ ! -f "$run/fault" ] || show_fault

if [ ! -f "$run/status" ]; then
    [ "$emulator" = 124 ] && fail "the guest did not finish within $timeout s"
    fail "the guest stopped before the command finished (emulator status $emulator)"
fi
status=$(cat "$run/status")
[ "$status" = 0 ] || echo "run-in-guest: the command exited with status $status" >&2
exit "$status"
