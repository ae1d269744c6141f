#!/usr/bin/env bash
# Runs a command inside the guest that build-guest.sh made for
# ${LAUNCHER_GUEST_ARCH:-arm64}: a full machine of that architecture
# emulated by qemu-system-aarch64, -s390x, -arm, -ppc64, -mips64el or
# -riscv64 (no KVM needed), which sees
# DIRECTORY at the same absolute path as the host does (a 9p share, so that
# the absolute paths compiled into the tests hold) and runs COMMAND there as
# root. The guest's console, the command's output with it, is shown as it
# comes.
# What the guest writes into DIRECTORY belongs to DIRECTORY's owner: run by
# root for a directory of another user's, the emulator drops to that user
# once the machine is loaded.
# Usage: run-in-guest.sh DIRECTORY COMMAND [ARGUMENT...]
# Exits with the command's status, or 1 when the guest cannot be started or
# did not finish (crash, panic, or ${LAUNCHER_GUEST_TIMEOUT:-1800} seconds
# passed).
set -euo pipefail
arch=${LAUNCHER_GUEST_ARCH:-arm64}
cache=${LAUNCHER_GUEST_CACHE:-$HOME/.cache/korrin-launchers/$arch-guest}
timeout=${LAUNCHER_GUEST_TIMEOUT:-1800}

fail() {
    echo "run-in-guest: $*" >&2
    exit 1
}

# The emulator, its machine and memory, the kernel's console and the device of a 9p
# share (virtio over PCI, or over s390x's channel I/O). On arm64 the
# processor has every feature QEMU emulates, but pointer authentication
# with QEMU's own algorithm instead of the architecture's QARMA5, which
# costs minutes of emulation in a kernel and user space built to use it.
# armhf and armel boot the same kernel, for ARMv7 with large physical
# addresses, on a Cortex-A15. The MIPS Malta board has one processor for
# this kernel, a 64-bit one of MIPS64 release 2 as Debian's mips64el needs,
# at most 2 GiB, and no VGA (whose firmware QEMU would look for).
memory=2G cpus=4
case $arch in
arm64)
    machine=(qemu-system-aarch64 -M virt -cpu max,pauth-impdef=on) console=ttyAMA0 package=qemu-system-arm
    share=virtio-9p-pci
    ;;
s390x)
    machine=(qemu-system-s390x -M s390-ccw-virtio) console=ttysclp0 package=qemu-system-misc
    share=virtio-9p-ccw
    ;;
armhf | armel)
    machine=(qemu-system-arm -M virt -cpu cortex-a15) console=ttyAMA0 package=qemu-system-arm
    share=virtio-9p-pci
    ;;
ppc64el)
    # Software emulation has none of the processor's fixes for speculative
    # execution that pseries asks for by default, and QEMU warns about each
    # one at every boot unless the machine is told it lacks them. The
    # machine's default graphics card needs a VGA BIOS that nothing here
    # uses.
    machine=(qemu-system-ppc64 -M pseries,cap-cfpc=broken,cap-sbbc=broken,cap-ibs=broken,cap-ccf-assist=off -vga none)
    console=hvc0 package=qemu-system-ppc share=virtio-9p-pci
    # Debian's kernel has 64 KiB pages, and the root file system in memory
    # gives every small file whole pages: the root takes about 840 MiB
    # there, more than half of what 2 GiB leave beside the kernel and the
    # initramfs, which is all the kernel lets it have.
    memory=4G
    ;;
mips64el)
    machine=(qemu-system-mips64el -M malta -cpu MIPS64R2-generic -vga none) console=ttyS0 package=qemu-system-mips
    share=virtio-9p-pci cpus=1
    ;;
riscv64)
    # The firmware is the OpenSBI that QEMU ships (its default -bios).
    machine=(qemu-system-riscv64 -M virt) console=ttyS0 package=qemu-system-misc
    share=virtio-9p-pci
    ;;
*) fail "no guest known for the architecture \"$arch\" (arm64, s390x, armhf, armel, ppc64el, mips64el, riscv64)" ;;
esac

[ $# -ge 2 ] || fail "usage: run-in-guest.sh DIRECTORY COMMAND [ARGUMENT...]"
command -v "${machine[0]}" >/dev/null 2>&1 ||
    fail "${machine[0]} is not installed (Debian package $package): no $arch machine can be emulated here:" \
        "sudo bash .ci/install-packages guest-$arch"
[ -f "$cache/vmlinuz" ] && [ -f "$cache/initrd.cpio" ] ||
    fail "no guest in $cache: build it as root with tests/arm64/build-guest.sh"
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

# -no-reboot with panic=-1: a guest whose init dies stops the emulator
# instead of booting again.
started=$SECONDS
set +e
timeout --kill-after=10 "$timeout" "${machine[@]}" \
    -smp "$cpus" -m "$memory" -nographic -no-reboot -nic none \
    -kernel "$cache/vmlinuz" -initrd "$cache/initrd.cpio" \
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
