# The version, written once in project(VERSION): the Windows version resource
# (res/VAZ_EZ.rc), the manifest, the version table that stands in for the
# resource elsewhere (src/platform/version_posix.cpp) and the Windows package's
# text are made from it. Both read the generated dov_version.h.
set(DOV_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND DOV_VERSION_PARTS 0)
  else()
    list(APPEND DOV_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
# Windows wants four numbers: 1,0,0,0 in the resource, 1.0.0.0 in the texts.
list(JOIN DOV_VERSION_PARTS "," DOV_VERSION_NUMBERS)
list(JOIN DOV_VERSION_PARTS "." DOV_VERSION_TEXT)
set(DOV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/res/dov_version.h.in ${DOV_GENERATED_DIR}/dov_version.h @ONLY)
# The manual pages carry it in their header: made beside the programs in the
# build, where they are installed from (the program folder has them beside dov).
foreach(page dov.1 VAZ_EZ.1)
  configure_file(${CMAKE_SOURCE_DIR}/res/man/${page} ${CMAKE_BINARY_DIR}/${page} @ONLY)
endforeach()
