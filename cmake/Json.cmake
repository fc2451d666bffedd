# nlohmann/json for dov's --json output: header only, Debian's nlohmann-json3-dev.
# A native build takes the package as CMake finds it. A cross build roots its
# package search in the target's tree (/usr/x86_64-w64-mingw32), where Debian
# does not put this architecture-independent header: there the header is taken
# from the build machine through a folder of the build tree that holds it alone,
# so that no other header of the build machine reaches the target's build.
add_library(dov_json INTERFACE)
find_package(nlohmann_json 3.10 CONFIG QUIET)
if(nlohmann_json_FOUND AND NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(dov_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(DOV_JSON_HOST_INCLUDE nlohmann/json.hpp
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOV_JSON_HOST_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (tools/setup.sh does)")
  endif()
  set(DOV_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${DOV_JSON_INCLUDE})
  if(NOT EXISTS ${DOV_JSON_INCLUDE}/nlohmann)
    file(CREATE_LINK ${DOV_JSON_HOST_INCLUDE}/nlohmann ${DOV_JSON_INCLUDE}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(dov_json SYSTEM INTERFACE ${DOV_JSON_INCLUDE})
endif()
