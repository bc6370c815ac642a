# Installing the program as a desktop application: the executable, its
# desktop entry, its icon and its AppStream metadata at the places that
# menus and software centres look in under the prefix, and a Debian package
# of the same (cpack -G DEB).

include(GNUInstallDirs)

set(QUORVANE_APP_ID org.quorvane.Quorvane)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(FILES packaging/${QUORVANE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/${QUORVANE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES packaging/${QUORVANE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane <packages@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rename many files of one folder at once")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane lists the files of a folder, or of its whole tree, and renames them in one batch:\
 a match text replaced in every name, or parts of each name cut and put together again with a\
 running number. Every new name is previewed, the whole batch is checked first, and an existing\
 file is never replaced.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies are those of the shared libraries the program
# links (Qt, ICU, the C++ runtime), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
