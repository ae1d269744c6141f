# Run by cpack on the packages it wrote (CPACK_PACKAGE_FILES): takes out of
# them what the umask and the user that packed them left there, so that the
# same build gives the same bytes whoever packs it.
#   .deb     cpack writes each ar member (debian-binary, control.tar.*,
#            data.tar.*) with the mode of the file it made for it, which the
#            umask decides: every member becomes 0644, as dpkg-deb has them.
#   .tar.gz  cpack gives every entry the packer's user and group (CMake
#            4.3's CPACK_ARCHIVE_UID and CPACK_ARCHIVE_GID set their numbers,
#            but it still writes the packer's names): the tarball is written
#            again with GNU tar, its entries owned by root:0, as an extraction
#            by root should create them. Modes and times stay.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        # "!<arch>\n", then each member: a 60-byte header (name 16, time 12,
        # owner 6, group 6, mode 8, size 10, "`\n") and its data, padded to
        # an even length.
        file(SIZE "${package}" size)
        set(offset 8)
        while(offset LESS size)
            file(READ "${package}" header OFFSET ${offset} LIMIT 60)
            string(SUBSTRING "${header}" 48 10 length)
            string(STRIP "${length}" length)
            if(NOT length MATCHES "^[0-9]+$")
                message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
            endif()
            math(EXPR mode_offset "${offset} + 40")
            execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
                                    sh "${package}" ${mode_offset} COMMAND_ERROR_IS_FATAL ANY)
            math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
        endwhile()
    elseif(package MATCHES "\\.tar\\.gz$")
        set(tree "${CPACK_TOPLEVEL_DIRECTORY}/owned-by-root")
        file(REMOVE_RECURSE "${tree}")
        file(MAKE_DIRECTORY "${tree}")
        # -p: the modes as recorded, whatever the umask.
        execute_process(COMMAND tar -xpzf "${package}" -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        # The entries it had, in its order, and no others (it has none for
        # the top directory).
        execute_process(COMMAND tar -tzf "${package}" OUTPUT_FILE "${tree}.list" COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND tar -cf - --format=gnu --no-recursion --owner=root:0 --group=root:0
                                -C "${tree}" -T "${tree}.list"
                        COMMAND gzip -9n
                        OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE "${tree}.list")
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()
