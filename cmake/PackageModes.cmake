# Run by cpack on the staged files of each package, before it packs them:
# every directory becomes 0755, whatever the umask under which the staging
# install created it (the files already have the modes install() gives them).
# Package tools and lintian expect exactly that.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(directory IN LISTS directories)
    if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
        file(CHMOD "${directory}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
