# Installation for one user. `make install` runs `cmake --install <build> --prefix ~/.local`:
#   <prefix>/opt/Kalvexo/         the program's folder, laid out as in the build folder: the
#                                 program, Ex/, the sounds, the help file and the pictures.
#                                 The program writes its settings and word bases there.
#   <prefix>/share/applications/Kalvexo.desktop      the desktop menu's entry
#   <prefix>/share/icons/hicolor/32x32/apps/Kalvexo.png  its icon
# What the user makes with the program is never replaced by a reinstall: Kalvexo.ini and the
# backups Ex/*.bak are not installed at all, and the word bases Ex/BaseRus.dat and
# Ex/BaseEng.dat only where the folder has none yet.

set(KALVEXO_INSTALL_DIR opt/Kalvexo)

install(TARGETS Kalvexo RUNTIME DESTINATION ${KALVEXO_INSTALL_DIR})
install(FILES
        ${KALVEXO_APP_DIR}/click.wav
        ${KALVEXO_APP_DIR}/error.wav
        ${KALVEXO_APP_DIR}/Kalvexo.hlp
        ${KALVEXO_APP_DIR}/about.jpg
        ${KALVEXO_APP_DIR}/Kalvexo.png
    DESTINATION ${KALVEXO_INSTALL_DIR})
# The shipped word-list files (the syllables); the word bases follow below.
install(DIRECTORY ${KALVEXO_APP_DIR}/Ex/ DESTINATION ${KALVEXO_INSTALL_DIR}/Ex
    FILES_MATCHING PATTERN "*.dat"
    PATTERN "BaseRus.dat" EXCLUDE
    PATTERN "BaseEng.dat" EXCLUDE)
install(FILES ${KALVEXO_APP_DIR}/Kalvexo.png DESTINATION share/icons/hicolor/32x32/apps)

install(CODE "
    set(KALVEXO_APP_DIR [[${KALVEXO_APP_DIR}]])
    set(KALVEXO_INSTALL_DIR [[${KALVEXO_INSTALL_DIR}]])
    set(KALVEXO_DESKTOP_TEMPLATE [[${PROJECT_SOURCE_DIR}/data/Kalvexo.desktop]])
")
install(CODE [[
    set(program_dir "${CMAKE_INSTALL_PREFIX}/${KALVEXO_INSTALL_DIR}")
    set(staged_dir "$ENV{DESTDIR}${program_dir}")

    # The word bases: the ready ones of the build, or the user's own, stay where they are.
    foreach(base BaseRus.dat BaseEng.dat)
        if(EXISTS "${staged_dir}/Ex/${base}")
            message(STATUS "Keeping: ${staged_dir}/Ex/${base}")
        elseif(EXISTS "${KALVEXO_APP_DIR}/Ex/${base}")
            message(STATUS "Installing: ${staged_dir}/Ex/${base}")
            file(COPY "${KALVEXO_APP_DIR}/Ex/${base}" DESTINATION "${staged_dir}/Ex")
        endif()
    endforeach()

    # The menu entry names the program by its final path (without DESTDIR). Exec= takes a
    # quoted argument with \ " ` $ escaped, and every backslash doubled again as in any value
    # of the file; % is written %%.
    set(exec "${program_dir}/Kalvexo")
    string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\\\"" exec "${exec}")
    string(REPLACE "`" "\\\\`" exec "${exec}")
    string(REPLACE "$" "\\\\$" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(KALVEXO_DESKTOP_EXEC "\"${exec}\"")
    # The working folder: the word-base builder keeps its temporary file there.
    string(REPLACE "\\" "\\\\" KALVEXO_DESKTOP_PATH "${program_dir}")
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/Kalvexo.desktop")
    message(STATUS "Installing: ${entry}")
    configure_file("${KALVEXO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

    # Desktops that keep a cache of the menu entries see the new one at once.
    find_program(update_desktop_database update-desktop-database)
    if(update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
        execute_process(COMMAND "${update_desktop_database}" -q
                                "${CMAKE_INSTALL_PREFIX}/share/applications"
                        RESULT_VARIABLE ignored)
    endif()
]])
