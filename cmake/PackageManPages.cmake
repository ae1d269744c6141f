# Run by cpack on the staged files of each package, before it packs them: in
# the .deb every manual page is compressed as Debian policy asks, in the RPM
# as rpm's own packages have them (gzip -9n: no name or time stamp, so that
# it is the same every build). The .tar.gz keeps them as cmake --install
# writes them.
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
    file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
    list(FILTER pages INCLUDE REGEX "/man/man1/[^/]*\\.1$")
    foreach(page IN LISTS pages)
        execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
