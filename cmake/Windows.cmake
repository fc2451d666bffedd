# The Windows parts of the build: the manifest and version resource in both
# executables, the GUI subsystem for the window, and GoogleTest built from
# Debian's sources when cross-compiling (there is no mingw-w64 GoogleTest package).
# The resource compiler is enabled before the programs' folders are added
# (the top CMakeLists.txt), so that their targets can compile resources.

# The resource reads the version and the manifest the build makes (cmake/Version.cmake),
# found through dov_platform's include folders.
configure_file(${CMAKE_SOURCE_DIR}/res/VAZ_EZ.manifest.in ${DOV_GENERATED_DIR}/VAZ_EZ.manifest @ONLY)
set(DOV_WINDOWS_RESOURCES ${CMAKE_SOURCE_DIR}/res/VAZ_EZ.rc)
# The icon beside them, so that every target's resource compiler finds it there.
configure_file(${CMAKE_SOURCE_DIR}/res/pictures/vaz_ez.ico ${DOV_GENERATED_DIR}/vaz_ez.ico COPYONLY)
# Source properties belong to a folder: set them where each program is made.
set(DOV_RESOURCE_PROGRAMS dov)
if(TARGET VAZ_EZ)
  list(APPEND DOV_RESOURCE_PROGRAMS VAZ_EZ)
endif()
set_property(SOURCE ${DOV_WINDOWS_RESOURCES} TARGET_DIRECTORY ${DOV_RESOURCE_PROGRAMS}
  APPEND PROPERTY OBJECT_DEPENDS ${DOV_GENERATED_DIR}/VAZ_EZ.manifest ${DOV_GENERATED_DIR}/dov_version.h
  ${DOV_GENERATED_DIR}/vaz_ez.ico)

target_sources(dov PRIVATE ${DOV_WINDOWS_RESOURCES})
target_compile_definitions(dov PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:DOV_EXE_NAME=dov;DOV_EXE_FILE=dov.exe>)
if(TARGET VAZ_EZ)
  target_sources(VAZ_EZ PRIVATE ${DOV_WINDOWS_RESOURCES})
  set_target_properties(VAZ_EZ PROPERTIES WIN32_EXECUTABLE ON)
endif()
# The manifest comes from VAZ_EZ.rc; MSVC's linker would add a second one.
if(MSVC)
  add_link_options(/MANIFEST:NO)
  target_link_options(dov PRIVATE /MANIFEST:NO)
  if(TARGET VAZ_EZ)
    target_link_options(VAZ_EZ PRIVATE /MANIFEST:NO)
  endif()
endif()

if(DOV_TESTS AND CMAKE_CROSSCOMPILING AND NOT TARGET GTest::gtest)
  set(DOV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built with the cross compiler")
  if(NOT EXISTS ${DOV_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${DOV_GOOGLETEST_SOURCE} (Debian: apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # GoogleTest's own sources are built with its flags, not the project's warnings.
  get_directory_property(dov_compile_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${DOV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${dov_compile_options}")
endif()
