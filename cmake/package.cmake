# The Debian package (`make deb`): CPack's DEB generator on a build configured with
# KALVEXO_PACKAGE=ON and KALVEXO_TESTS=OFF, prefix /usr. It gives kalvexo_<version>_amd64.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvexo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kalvexo developers <kalvexo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-typing tutor for Russian and English")
# The summary is the first line of the package's description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kalvexo (Калвекс) shows a line of practice text: letters, syllables or random words
from a word base, which the user can build from any text. Every correctly typed
character turns into an underscore; errors and speed are counted. Keys are read by
their position, so the system's keyboard layout need not be switched.

The interface is in Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kalvexo/kalvexo")
# The libraries the program links are found by dpkg-shlibdeps: libc, libstdc++, the Qt 6
# libraries (Qt Charts through the progress window's module), fontconfig, libjpeg and
# libcanberra. What it needs without linking is named here: libsqlite3, opened with the
# practice history, the fonts its windows are made for and Qt's own Russian texts; libcanberra
# is named as well, for the sounds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcanberra0, libsqlite3-0, fonts-dejavu-core, fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
