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
  # The manual page's header takes the version of project().
  find_program(QUORVANE_GZIP gzip REQUIRED)
  function(quorvane_gzip source output)
    execute_process(COMMAND ${QUORVANE_GZIP} -9 -n -c ${source}
                    OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
                 CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()
  configure_file(packaging/quorvane.1 ${PROJECT_BINARY_DIR}/quorvane.1 @ONLY)
  quorvane_gzip(${PROJECT_BINARY_DIR}/quorvane.1 ${PROJECT_BINARY_DIR}/quorvane.1.gz)
  quorvane_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog.gz)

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

# On Windows the program is shipped with what it loads besides the system's
# own DLLs: Qt's Core, Gui and Widgets, the windows platform plugin (in
# platforms/ beside the program, where Qt looks in the program's folder) and
# the MinGW-w64 C++ runtime. No style plugin: the program draws with Fusion,
# which is built into Qt6Widgets. ICU is not shipped: the program uses
# Windows' own icu.dll (Windows 10 version 1903 and later). Packages: an
# installer with a Start-menu entry and an uninstaller (cpack -G NSIS) and a
# portable ZIP of the same files.
if(WIN32)
  set(qt_root "${QUORVANE_WINDOWS_DEPS}/qt")
  set(qt_dlls "${qt_root}/bin/Qt6Core.dll" "${qt_root}/bin/Qt6Gui.dll"
              "${qt_root}/bin/Qt6Widgets.dll")
  set(qt_platform "${qt_root}/plugins/platforms/qwindows.dll")
  set(runtime_dlls)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The compiler gives the bare name back when it has no such file.
    if(NOT IS_ABSOLUTE "${found}")
      find_file(found_${dll} ${dll} PATHS /usr/${QUORVANE_MINGW}/lib NO_DEFAULT_PATH)
      set(found "${found_${dll}}")
    endif()
    list(APPEND runtime_dlls "${found}")
  endforeach()
  foreach(dll IN LISTS qt_dlls qt_platform runtime_dlls)
    if(NOT EXISTS "${dll}")
      message(FATAL_ERROR "The Windows packages need ${dll}")
    endif()
  endforeach()
  install(FILES ${qt_dlls} ${runtime_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${qt_platform}" DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
  # The README names the version of project().
  configure_file(packaging/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  # The DLLs come with their debugging sections (the C++ runtime's make up
  # most of its 23 MB); a stripped install (cpack, install --strip) leaves
  # them out, as it does for the program.
  set(shipped_dlls)
  foreach(dll IN LISTS qt_dlls runtime_dlls)
    get_filename_component(name "${dll}" NAME)
    list(APPEND shipped_dlls "${CMAKE_INSTALL_BINDIR}/${name}")
  endforeach()
  list(APPEND shipped_dlls "${CMAKE_INSTALL_BINDIR}/platforms/qwindows.dll")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(dll ${shipped_dlls})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")

  unset(CPACK_PACKAGING_INSTALL_PREFIX)
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Quorvane-${PROJECT_VERSION}-win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Quorvane)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quorvane)
  # The Start-menu entry: bin/quorvane.exe under the name Quorvane.
  set(CPACK_PACKAGE_EXECUTABLES quorvane Quorvane)
  set(CPACK_NSIS_PACKAGE_NAME Quorvane)
  set(CPACK_NSIS_DISPLAY_NAME "Quorvane ${PROJECT_VERSION}")
  # The values below are NSIS script text, passed on as written.
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_NSIS_INSTALLED_ICON_NAME [[bin\quorvane.exe]])
  # The installer and the uninstaller show the program's icon; the
  # Start-menu shortcut takes it from quorvane.exe.
  set(CPACK_NSIS_MUI_ICON ${QUORVANE_ICON})
  set(CPACK_NSIS_MUI_UNIICON ${QUORVANE_ICON})
  set(CPACK_NSIS_INSTALL_ROOT [[$PROGRAMFILES64]])
  # A 64-bit installer, so that it sees the 64-bit system folder and
  # registry; the program itself is 64-bit only. The welcome page tells
  # what the program needs of Windows.
  set(CPACK_NSIS_DEFINES [[
  Target amd64-unicode
  !define MUI_WELCOMEPAGE_TEXT "Quorvane renames many files of one folder at once.$\r$\n$\r$\nIt needs 64-bit Windows 10 version 1903 or later: it uses the ICU library that Windows keeps in its system folder (icu.dll) since that version, and ships none of its own.$\r$\n$\r$\n$_CLICK"]])
  # No licence page: the project ships no licence text.
  set(CPACK_NSIS_LICENSE_PAGE "; no licence page")
  # Warns, and goes on, where Windows has no icu.dll; a silent install takes
  # the OK answer.
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [[
  IfFileExists "$SYSDIR\icu.dll" icu_found
    MessageBox MB_OK|MB_ICONEXCLAMATION "This Windows has no icu.dll in its system folder. Quorvane needs Windows 10 version 1903 or later to change letter case in names." /SD IDOK
  icu_found:]])
endif()
include(CPack)
