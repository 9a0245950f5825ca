# Installation. Two layouts share the program's folder as it is in the build folder (the
# program, Ex/, the sounds, the help file and the pictures):
#
# For one user (`make install`: `cmake --install <build> --prefix ~/.local`):
#   <prefix>/opt/Kalvexo/         the program's folder; the user can write it, so the program
#                                 keeps its settings and word bases there.
# As a system package (KALVEXO_PACKAGE, `make deb`, prefix /usr):
#   <prefix>/lib/kalvexo/         the program's folder, shared by all users and written by none:
#                                 it holds the mark Kalvexo.shared, and each user's settings and
#                                 bases go to ~/.local/share/Kalvexo (core/datafolders.h).
#   <prefix>/bin/kalvexo          a link to the program.
# Both:
#   <prefix>/share/applications/io.github.kalvexo.Kalvexo.desktop   the desktop menu's entry
#   <prefix>/share/metainfo/io.github.kalvexo.Kalvexo.metainfo.xml  what software centres show
#   <prefix>/share/icons/hicolor/*/apps/io.github.kalvexo.Kalvexo.*  the icons, 16 to 256 and SVG
#   <prefix>/share/man/man1/kalvexo.1.gz                            the manual page
#
# What the user makes with the program is never replaced by a reinstall: Kalvexo.ini and the
# backups Ex/*.bak are not installed at all, and in the user's layout the word bases
# Ex/BaseRus.dat and Ex/BaseEng.dat only where the folder has none yet. In the package the
# user's bases live in the user's home, out of the package's reach.

set(KALVEXO_DESKTOP_ID io.github.kalvexo.Kalvexo)
if(KALVEXO_PACKAGE)
    set(KALVEXO_INSTALL_DIR lib/kalvexo)
else()
    set(KALVEXO_INSTALL_DIR opt/Kalvexo)
endif()

install(TARGETS Kalvexo RUNTIME DESTINATION ${KALVEXO_INSTALL_DIR})
install(TARGETS KalvexoSuccess LIBRARY DESTINATION ${KALVEXO_INSTALL_DIR})
install(FILES
        ${KALVEXO_APP_DIR}/click.wav
        ${KALVEXO_APP_DIR}/error.wav
        ${KALVEXO_APP_DIR}/Kalvexo.hlp
        ${KALVEXO_APP_DIR}/about.jpg
        ${KALVEXO_APP_DIR}/Kalvexo.png
    DESTINATION ${KALVEXO_INSTALL_DIR})
if(KALVEXO_PACKAGE)
    # Every shipped file of Ex/, the ready bases included, belongs to the package.
    install(DIRECTORY ${KALVEXO_APP_DIR}/Ex/ DESTINATION ${KALVEXO_INSTALL_DIR}/Ex
        FILES_MATCHING PATTERN "*.dat")
    install(FILES ${PROJECT_SOURCE_DIR}/data/Kalvexo.shared DESTINATION ${KALVEXO_INSTALL_DIR})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
    file(CREATE_LINK ../lib/kalvexo/Kalvexo ${CMAKE_BINARY_DIR}/package/kalvexo SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/package/kalvexo DESTINATION bin)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/kalvexo RENAME copyright)
else()
    # The shipped word-list files (the syllables); the word bases follow below.
    install(DIRECTORY ${KALVEXO_APP_DIR}/Ex/ DESTINATION ${KALVEXO_INSTALL_DIR}/Ex
        FILES_MATCHING PATTERN "*.dat"
        PATTERN "BaseRus.dat" EXCLUDE
        PATTERN "BaseEng.dat" EXCLUDE)
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${PROJECT_SOURCE_DIR}/data/${KALVEXO_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/kalvexo.1.gz DESTINATION share/man/man1)

install(CODE "
    set(KALVEXO_APP_DIR [[${KALVEXO_APP_DIR}]])
    set(KALVEXO_INSTALL_DIR [[${KALVEXO_INSTALL_DIR}]])
    set(KALVEXO_DESKTOP_ID [[${KALVEXO_DESKTOP_ID}]])
    set(KALVEXO_PACKAGE [[${KALVEXO_PACKAGE}]])
    set(KALVEXO_DESKTOP_TEMPLATE [[${PROJECT_SOURCE_DIR}/data/Kalvexo.desktop]])
")
install(CODE [[
    set(program_dir "${CMAKE_INSTALL_PREFIX}/${KALVEXO_INSTALL_DIR}")
    set(staged_dir "$ENV{DESTDIR}${program_dir}")

    if(NOT KALVEXO_PACKAGE)
        # The word bases: the ready ones of the build, or the user's own, stay where they are.
        foreach(base BaseRus.dat BaseEng.dat)
            if(EXISTS "${staged_dir}/Ex/${base}")
                message(STATUS "Keeping: ${staged_dir}/Ex/${base}")
            elseif(EXISTS "${KALVEXO_APP_DIR}/Ex/${base}")
                message(STATUS "Installing: ${staged_dir}/Ex/${base}")
                file(COPY "${KALVEXO_APP_DIR}/Ex/${base}" DESTINATION "${staged_dir}/Ex")
            endif()
        endforeach()
    endif()

    # The menu entry names the program: by its final path (without DESTDIR) in a user's
    # install, by its name on the PATH in the package. Exec= takes a quoted argument with
    # \ " ` $ escaped, and every backslash doubled again as in any value of the file; % is
    # written %%.
    if(KALVEXO_PACKAGE)
        set(KALVEXO_DESKTOP_EXEC "kalvexo")
    else()
        set(exec "${program_dir}/Kalvexo")
        string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\\\"" exec "${exec}")
        string(REPLACE "`" "\\\\`" exec "${exec}")
        string(REPLACE "$" "\\\\$" exec "${exec}")
        string(REPLACE "%" "%%" exec "${exec}")
        set(KALVEXO_DESKTOP_EXEC "\"${exec}\"")
    endif()
    set(applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
    set(entry "${applications}/${KALVEXO_DESKTOP_ID}.desktop")
    message(STATUS "Installing: ${entry}")
    configure_file("${KALVEXO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
    # Earlier installs named the entry and the icon after the program; two entries would show.
    foreach(old "${applications}/Kalvexo.desktop"
                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/32x32/apps/Kalvexo.png")
        if(EXISTS "${old}")
            message(STATUS "Removing the earlier: ${old}")
            file(REMOVE "${old}")
        endif()
    endforeach()

    # Desktops that keep a cache of the menu entries see the new one at once. A package leaves
    # that to the system's triggers.
    find_program(update_desktop_database update-desktop-database)
    if(update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "" AND NOT KALVEXO_PACKAGE)
        execute_process(COMMAND "${update_desktop_database}" -q
                                "${CMAKE_INSTALL_PREFIX}/share/applications"
                        RESULT_VARIABLE ignored)
    endif()
]])
