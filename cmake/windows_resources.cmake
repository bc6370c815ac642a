# The resources of quorvane.exe (packaging/windows/quorvane.rc.in): its icon,
# its version information and its application manifest.
#
# The icon is made at build time from the project's SVG, at the sizes that
# Windows shows (16 to 48 pixels in lists and the taskbar, 256 in Explorer's
# large views): rsvg-convert (Debian's librsvg2-bin) draws each size,
# icotool (icoutils) puts them in one .ico, the 256-pixel one as PNG, as
# Windows keeps large icons.

find_program(QUORVANE_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUORVANE_ICOTOOL icotool REQUIRED)

set(icon_svg ${PROJECT_SOURCE_DIR}/packaging/org.quorvane.Quorvane.svg)
set(icon_dir ${PROJECT_BINARY_DIR}/icon)
set(QUORVANE_ICON ${PROJECT_BINARY_DIR}/quorvane.ico)
set(icon_bitmaps)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${icon_dir}/quorvane-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND ${QUORVANE_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  if(size EQUAL 256)
    set(icon_png ${png})
  else()
    list(APPEND icon_bitmaps ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${QUORVANE_ICON}
  COMMAND ${QUORVANE_ICOTOOL} --create --output=${QUORVANE_ICON} ${icon_bitmaps} --raw=${icon_png}
  DEPENDS ${icon_bitmaps} ${icon_png} VERBATIM)

set(QUORVANE_MANIFEST ${PROJECT_BINARY_DIR}/quorvane.exe.manifest)
set(QUORVANE_VERSION_4 ${PROJECT_VERSION}.0)
set(QUORVANE_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file(packaging/windows/quorvane.exe.manifest ${QUORVANE_MANIFEST} @ONLY)
configure_file(packaging/windows/quorvane.rc.in ${PROJECT_BINARY_DIR}/quorvane.rc @ONLY)

enable_language(RC)
target_sources(quorvane PRIVATE ${PROJECT_BINARY_DIR}/quorvane.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/quorvane.rc PROPERTIES
  OBJECT_DEPENDS "${QUORVANE_ICON};${QUORVANE_MANIFEST}")
