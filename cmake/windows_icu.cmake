# ICU as Windows ships it: icu.dll in the system folder (Windows 10 version
# 1903 and later), which exports ICU's C functions under their plain names.
# Windows has no ICU headers of its own outside the SDK's icu.h, so the
# declarations come from ICU's own headers (QUORVANE_ICU_HEADERS, the folder
# holding unicode/), with the versioned renaming switched off. The import
# library is made from icu.def, which lists the functions the program calls.
#
# The import is delay-loaded: a program that never maps case starts without
# icu.dll, and the tests can run their other parts on systems that lack it
# (Wine has none).

set(QUORVANE_ICU_HEADERS "/usr/include" CACHE PATH "Folder that holds ICU's unicode/ headers")
if(NOT EXISTS "${QUORVANE_ICU_HEADERS}/unicode/uchar.h")
  message(FATAL_ERROR "ICU headers not found in ${QUORVANE_ICU_HEADERS} (install libicu-dev)")
endif()
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "The Windows ICU needs dlltool (CMAKE_DLLTOOL) to make its import library")
endif()

# Only unicode/ is put on the include path: the folder that holds it may be
# the build machine's /usr/include, whose other headers are not for Windows.
set(icu_include "${CMAKE_BINARY_DIR}/windows-icu/include")
file(MAKE_DIRECTORY "${icu_include}")
file(CREATE_LINK "${QUORVANE_ICU_HEADERS}/unicode" "${icu_include}/unicode" SYMBOLIC)

set(icu_def "${CMAKE_SOURCE_DIR}/src/platform/windows/icu.def")
set(icu_lib "${CMAKE_BINARY_DIR}/windows-icu/libicu_delayed.a")
add_custom_command(
  OUTPUT "${icu_lib}"
  COMMAND "${CMAKE_DLLTOOL}" --input-def "${icu_def}" --output-delaylib "${icu_lib}"
  DEPENDS "${icu_def}"
  COMMENT "Delay-load import library for icu.dll")
add_custom_target(quorvane_windows_icu_import DEPENDS "${icu_lib}")

add_library(quorvane_windows_icu INTERFACE)
add_dependencies(quorvane_windows_icu quorvane_windows_icu_import)
target_include_directories(quorvane_windows_icu SYSTEM INTERFACE "${icu_include}")
target_compile_definitions(quorvane_windows_icu INTERFACE U_DISABLE_RENAMING=1 U_SHOW_CPLUSPLUS_API=0)
target_link_libraries(quorvane_windows_icu INTERFACE "${icu_lib}")
