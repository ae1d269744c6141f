#!/usr/bin/env bash
# Builds the Debian guest of ARCHITECTURE that the suite runs in, from
# Debian's packages of the release its row of cmake/architectures.txt names:
# the kernel (vmlinuz) and an initramfs (initrd.cpio, cpio newc, compressed
# as the row says) holding a debootstrapped root with what the tests need,
# the kernel modules of the host shares, and tests/guest/guest-init as /init;
# and the UEFI firmware (firmware) where the row names one.
# Everything lands in the cache directory and is never part of the
# repository. Two stages, each reused while its inputs are unchanged:
#   root.cpio   the root: the suite, the packages and root_revision below
#   the rest    kernel, modules, init and firmware: this script, guest-init
#               and the architecture's row
# Usage: build-guest.sh ARCHITECTURE [CACHE_DIR]
#   default: ${LAUNCHER_GUEST_CACHE:-$HOME/.cache/korrin-launchers/<arch>-guest}
# Needs root, debootstrap, qemu-user-static, cpio and kmod; the mirror is
# ${LAUNCHER_GUEST_MIRROR:-http://deb.debian.org/debian}.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:?usage: build-guest.sh ARCHITECTURE [CACHE_DIR]}
cache=${2:-${LAUNCHER_GUEST_CACHE:-$HOME/.cache/korrin-launchers/$arch-guest}}
mirror=${LAUNCHER_GUEST_MIRROR:-http://deb.debian.org/debian}

# shellcheck source=.ci/architectures
source "$here/../../.ci/architectures"
fact() { architecture_fact "$arch" "$1"; }
if [ -z "$(fact machine)" ]; then
    echo "build-guest: no guest known for \"$arch\" (${guest_architectures[*]})" >&2
    exit 2
fi

# The architecture's facts (cmake/architectures.txt): its cross binutils
# (below), the emulator that runs its programs during the build, the
# kernel modules of the 9p shares, the Debian release its root comes from,
# the package of the kernel it boots and that package's architecture (its
# own, or armhf's for armel: Debian's armel kernels are for boards QEMU does
# not emulate well, and armhf's kernel for ARMv7 processors with large
# physical addresses runs armel's ARMv5TE user space unchanged), how the
# initramfs is compressed (the kernel finds out which way; MIPS's Malta
# board loads it below 256 MiB, kernel and all, so it goes there
# compressed), options of the shares' mounts beyond guest-init's own
# (9P2000.L carries the host's error numbers, which MIPS numbers otherwise:
# the host's EOPNOTSUPP for a security.* attribute arrives as ENOTSOCK, and
# exec, which reads security.capability except on a nosuid mount, fails
# with it), and whether that release has valgrind for it.
triplet=$(fact triplet) emulator=$(fact user) suite=$(fact release)
read -ra modules <<<"$(fact modules)"
read -r kernel kernel_arch <<<"$(fact kernel)"
read -ra compress <<<"$(fact initramfs)"
share_options=$(fact mount)
memcheck=(valgrind libc6-dbg)
[[ $(fact valgrind) != none:* ]] || memcheck=()

# The start of the architecture's ELF header for binfmt_misc: its word size
# and byte order, and an executable or a position-independent one of its
# machine (e_type 2 or 3, hence the mask's 0xfe).
read -r bits order machine <<<"$(fact elf)"
byte() { printf '\\x%02x' "$1"; }
class=1 data=1
[ "$bits" = 32 ] || class=2
[ "$order" = LSB ] || data=2
magic="\\x7fELF$(byte $class)$(byte $data)\\x01$(printf '\\x00%.0s' {1..9})"
mask="\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00$(printf '\\xff%.0s' {1..8})"
if [ "$order" = LSB ]; then
    magic+="\\x02\\x00$(byte $((machine & 255)))$(byte $((machine >> 8)))"
    mask+="\\xfe\\xff\\xff\\xff"
else
    magic+="\\x00\\x02$(byte $((machine >> 8)))$(byte $((machine & 255)))"
    mask+="\\xff\\xfe\\xff\\xff"
fi

# What the suite runs inside: ctest and cpack, ninja (cpack checks that the
# build is up to date), python3 for the differential test, valgrind (with
# the C library's symbols) for memcheck where Debian has it, groff for the
# manual pages, kmod for the modules of the shares. googletest: the cross build's ninja file names
# its CMakeLists.txt among the inputs that cpack's build step checks;
# binutils-<triplet>: cpack strips the launchers with the strip that the
# cross build found, <triplet>-strip, which is that package's on the guest.
# No compiler and no lintian: the build machine builds every tree and runs
# lintian (.ci/ports).
packages=(kmod cmake ninja-build python3 "${memcheck[@]}" groff-base googletest "binutils-$triplet")
# Raise it when the way the root is made changes but the packages do not.
root_revision=3

fail() {
    echo "build-guest: $*" >&2
    exit 1
}

# (The packages name the architecture: binutils-<triplet>.)
root_recipe=$(echo "$suite ${packages[*]} $root_revision" | sha256sum | cut -d' ' -f1)
# The test build names files of the build machine's CMake (the module that
# lists a GoogleTest program's tests when ctest runs, CPack's templates) by
# their absolute paths, under /usr/share/cmake-<major>.<minor>.
host_cmake=$(cmake --version 2>/dev/null | awk 'NR == 1 { split($3, v, "."); print "cmake-" v[1] "." v[2] }')
recipe=$( (cat "$0" "$here/guest-init"; grep "^$arch " "$architecture_table"; echo "$root_recipe $host_cmake") |
    sha256sum | cut -d' ' -f1)
if [ "$(cat "$cache/recipe" 2>/dev/null)" = "$recipe" ] && [ -f "$cache/vmlinuz" ] && [ -f "$cache/initrd.cpio" ]; then
    echo "build-guest: cached in $cache"
    exit 0
fi

[ "$(id -u)" = 0 ] || fail "needs root (debootstrap, chroot)"
for tool in debootstrap "$emulator" cpio dpkg-deb depmod modprobe unshare apt-get; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed: sudo bash .ci/install-packages guest-$arch"
done

# The second stage runs in a user namespace (below); where none can be made,
# say so now rather than after the first stage's download.
if ! why=$(unshare --user --mount --pid --fork true 2>&1); then
    fail "cannot make a user namespace here ($why), and the emulated second stage of the" \
        "guest's root runs in one. This happens inside a chroot or a container that forbids them: build the" \
        "guest where 'unshare --user --mount --pid --fork true' works, or copy a built guest into $cache"
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/work.XXXXXX")
# The second stage's mounts inside the root belong to a mount namespace of
# its own and are gone with it.
trap 'rm -rf "$work"' EXIT
started=$SECONDS

# ---- the root ----------------------------------------------------------------

build_root() {
    local root=$work/root
    # The suite's packages come with the base system: debootstrap resolves
    # and downloads them here, natively, and the second stage unpacks them
    # with the rest: apt, its package lists and its solver never run
    # emulated.
    echo "build-guest: debootstrap $suite $arch with ${packages[*]} (first stage)"
    local include
    include=$(IFS=,; echo "${packages[*]}")
    debootstrap "--arch=$arch" --foreign --variant=minbase "--include=$include" "$suite" "$root" "$mirror" \
        >"$work/debootstrap.log" 2>&1 ||
        { tail -30 "$work/debootstrap.log"; fail "debootstrap failed"; }
    # Documentation, manuals and translations are never read in the guest.
    mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
    cat >"$root/etc/dpkg/dpkg.cfg.d/01-guest" <<'DPKG'
force-unsafe-io
path-exclude=/usr/share/doc/*
path-exclude=/usr/share/man/*
path-exclude=/usr/share/info/*
path-exclude=/usr/share/locale/*
DPKG
    cp /etc/resolv.conf "$root/etc/resolv.conf"

    # The second stage and apt run the guest's programs. binfmt_misc hands
    # them to the emulator; it is registered in an instance of its own, in a
    # user namespace that maps every id to itself (Linux 6.7 and later), so
    # that nothing on the host changes. The namespace also has its own mount
    # and pid namespaces, so that debootstrap may mount /proc inside the root.
    # Device nodes cannot be made there: "container=lxc" tells debootstrap
    # not to try (the first stage made them, as root of the host).
    # F: the emulator is opened now, so that it need not exist inside the root.
    local registration
    registration=":korrin-$arch:M::$magic:$mask:$(command -v "$emulator"):F"
    # shellcheck disable=SC2016 # expanded by the shell inside the namespace
    local inside='
set -e
registration=$1 root=$2
shift 2
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf "%b" "$registration" >/proc/sys/fs/binfmt_misc/register
container=lxc chroot "$root" /debootstrap/debootstrap --second-stage
'
    echo "build-guest: second stage, emulated"
    local go=$work/go
    mkfifo "$go"
    # shellcheck disable=SC2016 # the inner sh expands them
    unshare --user --mount --pid --fork --kill-child -- \
        sh -c 'read -r _ <"$0" && exec sh -c "$@"' "$go" "$inside" sh "$registration" "$root" \
        >"$work/second-stage.log" 2>&1 &
    local namespace=$!
    local result=0
    until [ "$(readlink "/proc/$namespace/ns/user" 2>/dev/null)" != "$(readlink /proc/self/ns/user)" ]; do
        kill -0 "$namespace" 2>/dev/null || break
        sleep 0.05
    done
    if echo "0 0 65536" 2>/dev/null >"/proc/$namespace/uid_map" &&
        echo "0 0 65536" 2>/dev/null >"/proc/$namespace/gid_map"; then
        echo go >"$go"
    else
        # The namespace was never made, or ended: its log says why.
        kill "$namespace" 2>/dev/null || true
        result=1
    fi
    wait "$namespace" || result=$?
    cp "$work/second-stage.log" "$cache/second-stage.log"
    if [ "$result" != 0 ]; then
        tail -30 "$work/second-stage.log"
        fail "the second stage failed (log: $cache/second-stage.log)"
    fi

    # The exclusions held for the root's own packages only: the package
    # tests in the guest install manual pages and look at them.
    rm "$root/etc/dpkg/dpkg.cfg.d/01-guest"
    # Only what a run reads.
    rm -rf "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/info/* "$root"/usr/share/locale/* \
        "$root"/var/cache/apt/* "$root"/var/lib/apt/lists/* "$root/etc/resolv.conf"
    pack "$root" >"$cache/root.cpio.new"
    mv "$cache/root.cpio.new" "$cache/root.cpio"
    echo "$root_recipe" >"$cache/root.recipe"
    rm -rf "$root"
    echo "build-guest: root done after $((SECONDS - started)) s"
}

pack() { # DIRECTORY: its contents as cpio newc on standard output
    (cd "$1" && find . -mindepth 1 -print0 | LC_ALL=C sort -z | cpio --null --create --format=newc --quiet)
}

if [ "$(cat "$cache/root.recipe" 2>/dev/null)" = "$root_recipe" ] && [ -f "$cache/root.cpio" ]; then
    echo "build-guest: root cached"
else
    build_root
fi

# ---- kernel, modules and init ---------------------------------------------

# The kernel package comes through apt. For the host's own Debian release
# that is the host's apt, for which the guest's must be a known
# architecture with its package lists fetched. For another release it is an
# apt of the guest's own, its lists and cache in the work directory, that
# knows that release of the mirror and the guest's architecture only; it
# takes a Release file past the date until which it says it is valid
# (unstable's says a week), as a mirror that keeps a snapshot of the archive
# serves it: its signature still holds.
apt_options=()
if [ "$suite" != "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" ]; then
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    echo "deb [arch=$kernel_arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
        >"$work/apt/sources.list"
    : >"$work/apt/status"
    apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$work/apt/lists" -o "Dir::State::Status=$work/apt/status"
        -o "Dir::Cache=$work/apt/cache" -o "APT::Architecture=$kernel_arch" -o "APT::Architectures=$kernel_arch"
        -o APT::Sandbox::User=root -o Acquire::Check-Valid-Until=false)
    apt-get "${apt_options[@]}" update -qq
elif ! dpkg --print-foreign-architectures | grep -qx "$kernel_arch"; then
    dpkg --add-architecture "$kernel_arch"
    apt-get update -qq
fi
kernel_package() {
    apt-cache "${apt_options[@]}" depends "$kernel:$kernel_arch" 2>/dev/null |
        awk -v arch="$kernel_arch" '$1 == "Depends:" && $2 ~ /^linux-image-/ { sub(":" arch "$", "", $2); print $2; exit }'
}
kernel_package=$(kernel_package)
if [ -z "$kernel_package" ]; then
    apt-get "${apt_options[@]}" update -qq
    kernel_package=$(kernel_package)
fi
[ -n "$kernel_package" ] || fail "apt knows no $kernel:$kernel_arch"
kernel_version=${kernel_package#linux-image-}
# Up to Linux 6 (Debian 12 and 13) linux-image-<version> holds the image,
# the modules and their lists. From Linux 7 (unstable) it holds nothing and
# depends on packages of the same version that do: linux-binary-<version>
# (the image), linux-modules-<version> and linux-base-<version>
# (modules.builtin, modules.order). All of them, whichever exist.
kernel_parts() {
    apt-cache "${apt_options[@]}" depends "$kernel_package:$kernel_arch" 2>/dev/null |
        awk -v arch="$kernel_arch" -v version="-$kernel_version" '
            $1 == "Depends:" { sub(":" arch "$", "", $2)
                if (substr($2, length($2) - length(version) + 1) == version) print $2 ":" arch }'
}
mapfile -t kernel_packages < <(echo "$kernel_package:$kernel_arch"; kernel_parts | sort -u)
echo "build-guest: kernel ${kernel_packages[*]%:*}"
mkdir -p "$work/debs"
(cd "$work/debs" && apt-get "${apt_options[@]}" download -qq -o APT::Sandbox::User=root "${kernel_packages[@]}")
for deb in "$work"/debs/*.deb; do
    dpkg-deb -x "$deb" "$work/kernel"
done
# Debian 13's kernel packages have their modules under /usr; depmod and
# modprobe look under /lib of the directory they are given.
if [ -d "$work/kernel/usr/lib/modules" ] && [ ! -e "$work/kernel/lib/modules" ]; then
    mkdir -p "$work/kernel/lib"
    mv "$work/kernel/usr/lib/modules" "$work/kernel/lib/modules"
fi
# Compressed on most architectures; ppc64el's and riscv64's are the bare
# image. Under /boot up to Linux 6, beside the modules from Linux 7.
kernel_image=
for image in boot/vmlinuz-"$kernel_version" boot/vmlinux-"$kernel_version" \
    lib/modules/"$kernel_version"/vmlinuz lib/modules/"$kernel_version"/vmlinux; do
    [ -f "$work/kernel/$image" ] && kernel_image=$work/kernel/$image && break
done
[ -n "$kernel_image" ] || fail "no vmlinuz or vmlinux in ${kernel_packages[*]%:*}"

# The UEFI firmware that the machine boots the kernel through, where the row
# names one: from the guest's release (another release's firmware need not
# know that release's kernels), unpacked here, never installed on the host.
read -r firmware_package firmware_file <<<"$(fact firmware)"
if [ -n "$firmware_package" ]; then
    mkdir -p "$work/firmware-deb"
    (cd "$work/firmware-deb" && apt-get "${apt_options[@]}" download -qq -o APT::Sandbox::User=root "$firmware_package")
    dpkg-deb -x "$work"/firmware-deb/*.deb "$work/firmware"
    [ -f "$work/firmware/$firmware_file" ] || fail "no $firmware_file in $firmware_package"
    echo "build-guest: firmware $firmware_package: $firmware_file"
fi

# The modules with what they depend on, as modprobe would load them (the
# package leaves modules.dep to its postinst: depmod writes it here).
extra=$work/extra
depmod -b "$work/kernel" "$kernel_version"
for module in "${modules[@]}"; do
    modprobe -d "$work/kernel" -S "$kernel_version" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | sort -u >"$work/modules"
from=$work/kernel/lib/modules/$kernel_version
to=$extra/lib/modules/$kernel_version
while read -r module; do
    relative=${module#"$from/"}
    mkdir -p "$to/$(dirname "$relative")"
    cp "$module" "$to/$relative"
done <"$work/modules"
cp "$from"/modules.builtin "$from"/modules.builtin.modinfo "$from"/modules.order "$to"/
depmod -b "$extra" "$kernel_version"
# The root has /lib as a link to usr/lib; a directory of the same name in a
# later archive would replace the link.
mkdir -p "$extra/usr"
mv "$extra/lib" "$extra/usr/lib"
# A guest of another Debian release has another CMake: it gets the build
# machine's files as well, at the paths the test build names.
if [ -n "$host_cmake" ] && ! cpio -it --quiet <"$cache/root.cpio" | grep -x "usr/share/$host_cmake" >/dev/null; then
    mkdir -p "$extra/usr/share"
    cp -a "/usr/share/$host_cmake" "$extra/usr/share/"
fi
echo "${modules[*]}" >"$extra/modules"
echo "$share_options" >"$extra/share-options"
install -m 0755 "$here/guest-init" "$extra/init"

# The kernel unpacks one archive after the other into the same root.
cat "$cache/root.cpio" <(pack "$extra") | "${compress[@]}" >"$cache/initrd.cpio.new"
mv "$cache/initrd.cpio.new" "$cache/initrd.cpio"
cp "$kernel_image" "$cache/vmlinuz"
if [ -n "$firmware_package" ]; then
    cp "$work/firmware/$firmware_file" "$cache/firmware"
else
    rm -f "$cache/firmware"
fi
echo "$kernel_package" >"$cache/kernel"
echo "$recipe" >"$cache/recipe"
echo "build-guest: built in $((SECONDS - started)) s: $cache ($(du -h "$cache/initrd.cpio" | cut -f1) initramfs)"
