# Installing the program as a desktop application: the executable, its
# desktop entry, its icon and its AppStream metadata at the places that
# menus and software centres look in under the prefix, its manual page, its
# copyright and changelog, and a Debian package of the same (cpack -G DEB).

include(GNUInstallDirs)

set(QUORVANE_APP_ID org.quorvane.Quorvane)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # A stripped install (cmake --install --strip, and the package) also drops
  # the compiler's version notes, as Debian's dh_strip does; strip without
  # arguments keeps them.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvane\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")

  # The manual page and the changelog are installed compressed, at the
  # highest level and with no name or time in the gzip header (-n), as
  # Debian's policy asks. They are compressed when the build is configured,
  # so that installing and packaging need no target besides the program.
  find_program(QUORVANE_GZIP gzip REQUIRED)
  function(quorvane_gzip source output)
    execute_process(COMMAND ${QUORVANE_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source}
                    OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
                 CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  endfunction()
  quorvane_gzip(packaging/quorvane.1 ${PROJECT_BINARY_DIR}/quorvane.1.gz)
  quorvane_gzip(packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog.gz)

  install(FILES ${PROJECT_BINARY_DIR}/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The copyright file in Debian's machine-readable format; the changelog
  # under the name Debian gives it in a package built from its own sources.
  install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/${QUORVANE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/${QUORVANE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES packaging/${QUORVANE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <packages@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rename many files of one folder at once")
# The control file keeps these lines as they are: each under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Quorvane lists the files of a folder, or of its whole tree, and renames
them in one batch. A match text can be replaced in every name, ignoring
letter case, or parts of each name can be cut and put together again
from a format template with a running number.

Every new name is shown in a preview before anything changes. The whole
batch is checked for conflicts first, an existing file is never replaced,
and the last batch can be undone.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies are those of the shared libraries the program
# links (Qt, ICU, the C++ runtime), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
