# `make uninstall`: removes what `make install` installed, as listed by the build folder's
# install_manifest.txt, and the ready word bases it put beside the program while they are still
# the shipped ones. The user's own files stay: Kalvexo.ini, a word base built with the program,
# the backups Ex/*.bak, and with them the folders that hold them.
#
#   cmake -DBUILD=<build folder> -P cmake/uninstall.cmake

set(manifest "${BUILD}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "Nothing to uninstall: ${manifest} is missing (run make install first)")
endif()
file(STRINGS "${manifest}" installed)

set(program_dir "")
foreach(file IN LISTS installed)
    if(file MATCHES "/Kalvexo$")
        get_filename_component(program_dir "${file}" DIRECTORY)
    endif()
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
    endif()
endforeach()

if(program_dir)
    foreach(base BaseRus.dat BaseEng.dat)
        set(file "${program_dir}/Ex/${base}")
        if(EXISTS "${file}" AND EXISTS "${BUILD}/Ex/${base}")
            file(SHA256 "${file}" installed_sum)
            file(SHA256 "${BUILD}/Ex/${base}" shipped_sum)
            if(installed_sum STREQUAL shipped_sum)
                message(STATUS "Removing: ${file}")
                file(REMOVE "${file}")
            else()
                message(STATUS "Keeping the user's own: ${file}")
            endif()
        endif()
    endforeach()
    # The folders go only when nothing of the user's is left in them.
    foreach(folder "${program_dir}/Ex" "${program_dir}")
        file(GLOB left "${folder}/*")
        if(EXISTS "${folder}" AND NOT left)
            file(REMOVE_RECURSE "${folder}")
        elseif(left)
            message(STATUS "Keeping ${folder}: it holds the user's files")
        endif()
    endforeach()
endif()

# Desktops that keep a cache of the menu entries drop the removed one at once.
find_program(update_desktop_database update-desktop-database)
foreach(file IN LISTS installed)
    if(update_desktop_database AND file MATCHES "/share/applications/[^/]*\\.desktop$")
        get_filename_component(applications "${file}" DIRECTORY)
        execute_process(COMMAND "${update_desktop_database}" -q "${applications}"
                        RESULT_VARIABLE ignored)
    endif()
endforeach()
