# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the
# POSIX-threads flavour, which C++ threads need). Tests run through
# tools/wine_run.sh.
#
# Qt for Windows comes from QUORVANE_WINDOWS_DEPS, the folder that
# tools/windows-deps.sh prints (qt/ and icu/ built from Debian's sources).
# Without it only the platform layer, the logic and their tests are built.
# Programs link the C++ runtime as DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), as Qt's DLLs do: one runtime in the process, shipped
# beside the program.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW}-windres)
set(CMAKE_DLLTOOL ${QUORVANE_MINGW}-dlltool)

set(QUORVANE_WINDOWS_DEPS "$ENV{QUORVANE_WINDOWS_DEPS}" CACHE PATH
    "Qt and ICU for Windows, as tools/windows-deps.sh prints their folder")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW})
if(QUORVANE_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_WINDOWS_DEPS}/qt)
  list(APPEND CMAKE_PREFIX_PATH ${QUORVANE_WINDOWS_DEPS}/qt)
  # moc, rcc and uic come from the build machine's Qt of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh")
