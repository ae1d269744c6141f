#!/usr/bin/env bash
# Two builds of the same sources give byte-identical launchers and packages,
# as reprotest would vary them: the sources copied to another path, the build
# directory elsewhere (the second one inside its source tree, as the presets
# put it), another umask (022, 002), user (nobody, when root), locale, time
# zone and home, and another time. Both in the stripped Release build that is
# shipped, whose packages are compared too (GENERATORS: cpack's, separated by
# commas; those whose tools are here), and in RelWithDebInfo, whose debug
# information would show any build path left in. CMAKE_OPTION...: the
# compiler (-DCMAKE_CXX_COMPILER or -DCMAKE_TOOLCHAIN_FILE) and the calling
# build's flags, as the builds must be reproducible with those a distribution
# passes (LTO, -g), and its kind of launcher (-DLAUNCHER_STATIC).
# Only the sources are copied: what git tracks where the tree is a git
# checkout of the project, or else everything, but never a build tree (a
# directory holding CMakeCache.txt), which may lie inside the sources under
# any name (debhelper's obj-<triplet>) and change while it is read.
# Usage: reproducible_test.sh SOURCE_DIR GENERATOR GENERATORS CMAKE_OPTION...
set -euo pipefail
source=$1 generator=$2 generators=$3
shift 3
cmake_options=("$@")

# shellcheck source=tests/dist/package_checks.sh
. "$(dirname "$0")/package_checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both users must reach their directories in it.
chmod 0755 "$work"

# The packages whose tools are installed.
packs=()
static=ON
for option in "${cmake_options[@]}"; do
    [ "$option" != -DLAUNCHER_STATIC=OFF ] || static=OFF
done
for pack in ${generators//,/ }; do
    case $pack in
    RPM) command -v rpmbuild >/dev/null || { echo "not compared: the RPM (no rpmbuild)"; continue; } ;;
    DEB) [ "$static" = ON ] || command -v dpkg-shlibdeps >/dev/null ||
        { echo "not compared: the .deb (no dpkg-shlibdeps for the dynamic launchers)"; continue; } ;;
    esac
    packs+=("$pack")
done

# shellcheck source=tests/source_files.sh
. "$(dirname "$0")/../source_files.sh"
source_files "$source" >"$work/sources"
grep -qz '^\./CMakeLists\.txt$' "$work/sources" || fail "no CMakeLists.txt among the sources of $source"

# A locale other than C, if one is installed; C.UTF-8 at least.
other_locale=$(locale -a 2>/dev/null | grep -Eiv '^(C|POSIX|C\.utf-?8)$' | head -1 || true)
[ -n "$other_locale" ] || other_locale=C.UTF-8
second_user=() second_owner=""
if [ "$(id -u)" = 0 ]; then
    second_user=(setpriv --reuid=65534 --regid=65534 --clear-groups) second_owner=65534:65534
else
    echo "not varied: the user (only root can build as another)"
fi

# Copies the sources to COPY and builds them in BUILD (the packages in
# COPY/../packages), owned by OWNER (or this user), under UMASK, as COMMAND
# (the user and the environment) runs it.
build() { # COPY BUILD TYPE OWNER UMASK COMMAND...
    local copy=$1 tree=$2 type=$3 owner=$4 mask=$5 log=$work/log
    shift 5
    mkdir -p "$copy"
    tar -C "$source" --null -T "$work/sources" -cf - | tar -C "$copy" -xf -
    [ -z "$owner" ] || chown -R "$owner" "${copy%/*}"
    # The packages with the same SOURCE_DATE_EPOCH, which only they read.
    # shellcheck disable=SC2016 # the inner shells expand them
    "$@" sh -c 'umask "$1"; shift; exec "$@"' sh "$mask" \
        bash -c 'cmake -S "$1" -B "$2" -G "$3" -DCMAKE_BUILD_TYPE="$4" -DBUILD_TESTING=OFF "${@:7}" &&
                 if [ -z "$6" ]; then cmake --build "$2" --target korrin_launchers; else cmake --build "$2" &&
                     SOURCE_DATE_EPOCH=1700000000 cpack -G "$6" --config "$2/CPackConfig.cmake" -B "$5"; fi' \
        bash "$copy" "$tree" "$generator" "$type" "${copy%/*}/packages" "$packs_now" "${cmake_options[@]}" \
        >"$log" 2>&1 || { cat "$log"; fail "the $type build in $copy failed"; }
}

# Where the two differ, the paths of the work directory the first holds.
compare() { # LABEL FIRST SECOND
    if cmp "$2" "$3"; then
        echo "$1: identical ($(sha256sum <"$2" | cut -c1-16))"
    else
        LC_ALL=C grep -aoE "${work//./\\.}/[[:graph:]]*" "$2" | sort -u | sed 's/^/    path left in: /' || true
        status=1
    fi
}

# Of the environment both keep only the search path and the number of jobs
# the caller allows.
keep=(PATH="$PATH")
[ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || keep+=(CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL")

status=0
for type in Release RelWithDebInfo; do
    packs_now=""
    [ "$type" = RelWithDebInfo ] || packs_now=$(IFS=';'; echo "${packs[*]}")
    build "$work/one/src" "$work/one/build" "$type" "" 022 \
        env -i "${keep[@]}" HOME="$work/one" LC_ALL=C TZ=UTC
    sleep 1
    build "$work/second-copy/sources" "$work/second-copy/sources/build/elsewhere" "$type" "$second_owner" 002 \
        "${second_user[@]}" env -i "${keep[@]}" HOME="$work/second-copy" LANG="$other_locale" LC_ALL="$other_locale" \
        TZ=XYZ-14
    for tool in drelby oskin; do
        compare "$type $tool" "$work/one/build/bin/$tool" "$work/second-copy/sources/build/elsewhere/bin/$tool"
    done
    if [ -n "$packs_now" ]; then
        for package in "$work/one/packages"/*.*; do
            compare "$type ${package##*/}" "$package" "$work/second-copy/packages/${package##*/}"
        done
    fi
    rm -rf "$work/one" "$work/second-copy"
done
exit $status
