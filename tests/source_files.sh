# shellcheck shell=bash
# source_files DIR: the sources of the project in DIR, as NUL-separated
# paths relative to it: what git tracks where the tree is a git checkout of
# the project, or else everything, but never a build tree (a directory
# holding CMakeCache.txt), which may lie inside the sources under any name
# (debhelper's obj-<triplet>) and change while it is read.
source_files() (
    cd "$1" || exit
    local builds=() path
    while IFS= read -r -d '' path; do
        builds+=("${path%/CMakeCache.txt}/")
    done < <(find . -mindepth 2 -name CMakeCache.txt -print0)
    {
        if git ls-files --error-unmatch CMakeLists.txt >/dev/null 2>&1; then
            # Tracked files, and new ones not yet added that git does not
            # ignore; a deleted file is not there to copy.
            git ls-files -z --cached --others --exclude-standard | sed -z 's|^|./|'
        else
            find . -name .git -prune -o \( -type f -o -type l \) -print0
        fi
    } | while IFS= read -r -d '' path; do
        [ -e "$path" ] || [ -L "$path" ] || continue
        for build in "${builds[@]}"; do
            [[ "$path" != "$build"* ]] || continue 2
        done
        printf '%s\0' "$path"
    done
)
