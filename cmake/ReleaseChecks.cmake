# The release checks as tests (-DDOV_RELEASE_CHECKS=ON, as the native, mingw and
# arm64 presets have it): the package is made (cpack over the built programs, a
# fixture of the others) and checked, and with DOV_COMPARE_WITH (a native build folder) a
# cross build's dov is compared with that build's dov on the same files and the
# same wire. The Windows ones run under tools/wine-tests.sh, which makes the
# wine prefix (WINEPREFIX) and the COM7 link (DOV_WINE_WORK) they use.
if(NOT DOV_TESTS OR NOT DOV_RELEASE_CHECKS)
  return()
endif()
set(DOV_TOOLS ${CMAKE_SOURCE_DIR}/tools)
# cpack itself, not `--target package`: that would build first, and a test must
# not relink the programs other tests are running.
add_test(NAME release_package COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(release_package PROPERTIES FIXTURES_SETUP dov_release_package TIMEOUT 600)

if(WIN32)
  add_test(NAME release_package_check
    COMMAND bash ${DOV_TOOLS}/wine-package-check.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check
      ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  add_test(NAME release_package_check
    COMMAND bash ${DOV_TOOLS}/package-check.sh ${CMAKE_BINARY_DIR}/${DOV_PACKAGE_FILE_NAME}.tar.gz)
endif()
set_tests_properties(release_package_check PROPERTIES FIXTURES_REQUIRED dov_release_package TIMEOUT 600)

if(DOV_COMPARE_WITH AND CMAKE_CROSSCOMPILING)
  if(WIN32)
    add_test(NAME release_compare_native
      COMMAND bash ${DOV_TOOLS}/wine-compare.sh ${CMAKE_BINARY_DIR} ${DOV_COMPARE_WITH} ${CMAKE_CROSSCOMPILING_EMULATOR})
  else()
    add_test(NAME release_compare_native COMMAND bash ${DOV_TOOLS}/arm64-compare.sh ${CMAKE_BINARY_DIR} ${DOV_COMPARE_WITH})
  endif()
  set_tests_properties(release_compare_native PROPERTIES TIMEOUT 900)
endif()
