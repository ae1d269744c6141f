# Two builds of the same sources give the same bytes, wherever the source and
# build directories lie: paths the compiler writes into objects (debug
# information and its compilation directory, __FILE__ in library headers) are
# made relative to them. Of several matching mappings the compiler uses the
# last one, so the build directory, which may lie inside the source directory
# (build/<preset>), comes last; without a trailing slash it also covers the
# compilation directory itself.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
