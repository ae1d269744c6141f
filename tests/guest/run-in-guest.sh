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
# ${LAUNCHER_GUEST_TIMEOUT} seconds, passed).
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
    -smp "$cpus" -m "$memory" -nographic -no-reboot -nic none \
    "${firmware[@]}" -kernel "$cache/vmlinuz" -initrd "$cache/initrd.cpio" \
    -append "console=$console panic=-1 quiet loglevel=3 korrin.tree=$tree" \
    -fsdev "local,path=$tree,security_model=$model,id=tree" -device "$share,fsdev=tree,mount_tag=tree" \
    -fsdev "local,path=$run,security_model=$model,id=run" -device "$share,fsdev=run,mount_tag=run" "${runas[@]}" \
    </dev/null 2>&1 | sed -u 's/\r$//'
emulator=${PIPESTATUS[0]}
set -e
kill "$watcher" 2>/dev/null || true
echo "run-in-guest: the guest ran for $((SECONDS - started)) s"

if [ ! -f "$run/status" ]; then
    [ "$emulator" = 124 ] && fail "the guest did not finish within $timeout s"
    fail "the guest stopped before the command finished (emulator status $emulator)"
fi
status=$(cat "$run/status")
[ "$status" = 0 ] || echo "run-in-guest: the command exited with status $status" >&2
exit "$status"
