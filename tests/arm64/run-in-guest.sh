#!/usr/bin/env bash
# Runs a command inside the guest that build-guest.sh made for
# ${LAUNCHER_GUEST_ARCH:-arm64}: a full machine of that architecture
# emulated by qemu-system-aarch64, -s390x or -riscv64 (no KVM needed), which sees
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

# The emulator, its machine, the kernel's console and the device of a 9p
# share (virtio over PCI, or over s390x's channel I/O). On arm64 the
# processor has every feature QEMU emulates, but pointer authentication
# with QEMU's own algorithm instead of the architecture's QARMA5, which
# costs minutes of emulation in a kernel and user space built to use it.
case $arch in
arm64)
    machine=(qemu-system-aarch64 -M virt -cpu max,pauth-impdef=on) console=ttyAMA0 package=qemu-system-arm
    share=virtio-9p-pci
    ;;
s390x)
    machine=(qemu-system-s390x -M s390-ccw-virtio) console=ttysclp0 package=qemu-system-misc
    share=virtio-9p-ccw
    ;;
riscv64)
    # The firmware is the OpenSBI that QEMU ships (its default -bios).
    machine=(qemu-system-riscv64 -M virt) console=ttyS0 package=qemu-system-misc
    share=virtio-9p-pci
    ;;
*) fail "no guest known for the architecture \"$arch\" (arm64, s390x, riscv64)" ;;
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

# -no-reboot with panic=-1: a guest whose init dies stops the emulator
# instead of booting again.
started=$SECONDS
set +e
timeout --kill-after=10 "$timeout" "${machine[@]}" \
    -smp 4 -m 2G -nographic -no-reboot -nic none \
    -kernel "$cache/vmlinuz" -initrd "$cache/initrd.cpio" \
    -append "console=$console panic=-1 quiet loglevel=3 korrin.tree=$tree" \
    -fsdev "local,path=$tree,security_model=$model,id=tree" -device "$share,fsdev=tree,mount_tag=tree" \
    -fsdev "local,path=$run,security_model=$model,id=run" -device "$share,fsdev=run,mount_tag=run" "${runas[@]}" \
    </dev/null 2>&1 | sed -u 's/\r$//'
emulator=${PIPESTATUS[0]}
set -e
echo "run-in-guest: the guest ran for $((SECONDS - started)) s"

if [ ! -f "$run/status" ]; then
    [ "$emulator" = 124 ] && fail "the guest did not finish within $timeout s"
    fail "the guest stopped before the command finished (emulator status $emulator)"
fi
status=$(cat "$run/status")
[ "$status" = 0 ] || echo "run-in-guest: the command exited with status $status" >&2
exit "$status"
