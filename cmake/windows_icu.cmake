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

# Where Windows has no icu.dll of its own (Wine has none), the tests put one
# in the system folder that stands in for it: icu.dll made here forwards
# each function of icu.def under its plain name to the versioned export of
# ICU's own icuuc DLL, cross-built from Debian's sources beside Qt. The
# program then takes the same path as on Windows: icu.dll from the system
# folder, delay-loaded on first use.
if(QUORVANE_WINDOWS_DEPS)
  file(GLOB icu_uc_dll "${QUORVANE_WINDOWS_DEPS}/icu/bin/icuuc[0-9]*.dll")
  file(GLOB icu_data_dll "${QUORVANE_WINDOWS_DEPS}/icu/bin/icudt[0-9]*.dll")
  if(NOT icu_uc_dll OR NOT icu_data_dll)
    message(FATAL_ERROR "No ICU DLLs in ${QUORVANE_WINDOWS_DEPS}/icu/bin")
  endif()
  get_filename_component(icu_uc_name "${icu_uc_dll}" NAME_WE)
  string(REGEX REPLACE "^icuuc" "" icu_major "${icu_uc_name}")
  file(STRINGS "${icu_def}" icu_functions REGEX "^u_")
  set(forward_def "${CMAKE_BINARY_DIR}/windows-icu/icu-forward.def")
  set(forward_text "LIBRARY icu.dll\nEXPORTS\n")
  foreach(f IN LISTS icu_functions)
    string(APPEND forward_text "${f}=${icu_uc_name}.${f}_${icu_major}\n")
  endforeach()
  file(WRITE "${forward_def}" "${forward_text}")
  set(QUORVANE_SYSTEM_ICU_DIR "${CMAKE_BINARY_DIR}/windows-icu/system32")
  set(forward_dll "${QUORVANE_SYSTEM_ICU_DIR}/icu.dll")
  # No code of its own, so no entry point (-e0) and no C runtime.
  add_custom_command(
    OUTPUT "${forward_dll}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUORVANE_SYSTEM_ICU_DIR}"
    COMMAND "${CMAKE_C_COMPILER}" -shared -nostdlib -Wl,-e0 -o "${forward_dll}" "${forward_def}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${icu_uc_dll}" "${icu_data_dll}" "${QUORVANE_SYSTEM_ICU_DIR}"
    DEPENDS "${forward_def}"
    COMMENT "icu.dll for the tests' Wine prefix, forwarding to ${icu_uc_name}.dll")
  add_custom_target(quorvane_system_icu ALL DEPENDS "${forward_dll}")
endif()
