# Where `cmake --install` puts Kelvaro, and how `cpack -G DEB` packages it.
#
# Included from the top-level CMakeLists.txt after the `kelvaro` target exists. The
# layout is the freedesktop one, so that menus, docks and software centres find the
# program by its desktop entry, its hicolor icons and its AppStream metainfo.

include(GNUInstallDirs)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH KELVARO_ROOT)

# The AppStream component id. Desktop applications want a reverse-DNS id; the
# desktop entry keeps the plain name kelvaro.desktop, which the program also reports
# as its desktop file name, and the metainfo links the two through <launchable>.
set(KELVARO_APPSTREAM_ID "io.github.kelvaro.Kelvaro")

# Kelvaro links only system libraries, so the installed binary needs no run path
# (qt_standard_project_setup would otherwise give it $ORIGIN/../lib).
set_property(TARGET kelvaro PROPERTY INSTALL_RPATH "")
install(TARGETS kelvaro RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES "${KELVARO_ROOT}/dist/kelvaro.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

install(FILES "${KELVARO_ROOT}/dist/kelvaro.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        RENAME "${KELVARO_APPSTREAM_ID}.metainfo.xml")

# The 64 x 64 icon is drawn separately, not scaled, so HiDPI panels get crisp lines.
install(FILES "${KELVARO_ROOT}/resources/kelvaro.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps")
install(FILES "${KELVARO_ROOT}/resources/kelvaro@2x.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps"
        RENAME "kelvaro.png")

# Packaging belongs to Kelvaro's own build only, not to a project that embeds it.
if(PROJECT_IS_TOP_LEVEL)
    set(CPACK_GENERATOR "DEB")
    set(CPACK_PACKAGE_NAME "kelvaro")
    set(CPACK_PACKAGE_VENDOR "Kelvaro maintainers")
    set(CPACK_PACKAGE_CONTACT "Kelvaro maintainers <kelvaro@localhost>")
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_STRIP_FILES ON)

    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
    set(CPACK_DEBIAN_PACKAGE_SECTION "x11")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    # Depends is computed from the binary's shared libraries by dpkg-shlibdeps, and gets Qt's
    # translations on top: the colour chooser and the error box speak the user's language
    # through them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
    # The window asks for Times New Roman, which Liberation Serif stands in for; the
    # Wayland platform plugin is only needed where there is no XWayland.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
    # CPack puts the summary on the first line itself; this is the long part.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Kelvaro is one small window full of the standard controls of a desktop
program: buttons, an edit box, a memo, lists, radio buttons, a scroll bar,
a track bar, a progress bar, menus, a picture and a drawing area, each doing
something visible at once. It is built with Qt 6 Widgets.")

    set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
    include(CPack)
endif()
