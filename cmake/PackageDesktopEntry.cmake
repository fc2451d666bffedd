# Run by CPack once the programs are staged (CPACK_PRE_BUILD_SCRIPTS): the
# staged desktop entry names the build's staging folder; this writes it anew
# for the folder the archive is to be unpacked to (cmake/Package.cmake).
file(GLOB_RECURSE entries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*vaz_ez.desktop")
foreach(entry ${entries})
  set(DOV_PROGRAM_DIR "${CPACK_DOV_PROGRAM_DIR}")
  configure_file("${CPACK_DOV_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
endforeach()
