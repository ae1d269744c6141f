# Two builds of the same sources give the same bytes, wherever the source and
# build directories lie: paths the compiler writes into objects (debug
# information and its compilation directory, __FILE__ in library headers) are
# made relative to them. Of several matching mappings the compiler uses the
# last one, so the build directory, which may lie inside the source directory
# (build/<preset>), comes last; without a trailing slash it also covers the
# compilation directory itself.
# LAUNCHER_MAP_PATHS=OFF leaves the paths as they are, for a distribution
# whose debug tools find the sources by them and move them themselves
# (Fedora's find-debuginfo, whose debugsource package would be empty) and
# which builds in the same directory each time.
if(NOT LAUNCHER_MAP_PATHS)
    return()
endif()
set(_launcher_prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
add_compile_options(${_launcher_prefix_maps})
# With link-time optimisation the link compiles again (GCC's lto1 writes the
# debug information of what it optimised there, its compilation directory
# the link's), so the link gets the same mappings, where it takes them.
include(CheckLinkerFlag)
check_linker_flag(CXX -ffile-prefix-map=/a=b LAUNCHER_LINK_TAKES_FILE_PREFIX_MAP)
if(LAUNCHER_LINK_TAKES_FILE_PREFIX_MAP)
    add_link_options(${_launcher_prefix_maps})
endif()
# Not covered: clang writes the source file's path unmapped into each
# module's source_filename (clang 16 to 21), from which ThinLTO derives the
# names it gives the local symbols it makes global (".str.1.llvm.<hash>"),
# so an unstripped ThinLTO build's symbol table still follows the source
# path; its debug information, and the stripped launchers, do not.
