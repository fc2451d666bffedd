# The window VAZ_EZ: Qt 6 Widgets over the system's units. Included by the top
# CMakeLists.txt once Qt 6 (Widgets, Test) is found.

# Every unit_VAZEZ*.cpp: the window (creation, Grid, FilePanel, CommPanel),
# its Application object, its Shims and Scale.
file(GLOB DOV_WINDOW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/unit_VAZEZ*.cpp ${CMAKE_SOURCE_DIR}/src/unit_VAZEZ*.h)
add_library(vazez_window STATIC
  ${DOV_WINDOW_SOURCES}
  ${CMAKE_SOURCE_DIR}/res/frm_VAZEZ.ui
  ${CMAKE_SOURCE_DIR}/res/VAZ_EZ.qrc)
set_target_properties(vazez_window PROPERTIES
  AUTOMOC ON AUTOUIC ON AUTORCC ON
  AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/res)
target_include_directories(vazez_window PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vazez_window PUBLIC dov_transfer Qt6::Widgets)
# The platform plug-in and its options unless QT_QPA_PLATFORM names them
# (see unit_VAZEZ_Application.cpp): on Windows the DirectWrite font engine.
set(DOV_QPA_PLATFORM_VALUE "")
if(WIN32)
  set(DOV_QPA_PLATFORM_VALUE "windows:fontengine=directwrite")
endif()
target_compile_definitions(vazez_window PRIVATE DOV_QPA_PLATFORM="${DOV_QPA_PLATFORM_VALUE}")

# On Windows, cmake/Windows.cmake adds the manifest and version resource and
# makes it a GUI program (WIN32_EXECUTABLE).
add_executable(VAZ_EZ ${CMAKE_SOURCE_DIR}/src/VAZ_EZ.cpp)
target_link_libraries(VAZ_EZ PRIVATE vazez_window)

# The program folder is the install prefix: VAZ_EZ beside dov (the pictures are
# compiled in), and a desktop entry that starts it there. Schedules and the send
# log are written beside the executable, so the folder must be writable by its user.
install(TARGETS VAZ_EZ RUNTIME DESTINATION .)
if(NOT WIN32)
  # The desktop entry's icon and the window's one-line manual page.
  install(FILES ${CMAKE_SOURCE_DIR}/res/pictures/vaz_ez.png ${CMAKE_BINARY_DIR}/VAZ_EZ.1 DESTINATION .)
  install(CODE "
    set(DOV_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/res/vaz_ez.desktop\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/vaz_ez.desktop\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/vaz_ez.desktop\")
  ")
endif()

# The window's benchmark: start-up, peak memory, grid redraw.
if(DOV_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/bench/window_bench.cpp)
    add_executable(bench_window ${CMAKE_SOURCE_DIR}/bench/window_bench.cpp)
    target_link_libraries(bench_window PRIVATE vazez_window benchmark::benchmark)
  endif()
  # The window's memory over a kiosk's many transfers (a plain program, on the
  # tests' fake clock).
  if(NOT WIN32 AND DOV_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    add_executable(bench_window_memory ${CMAKE_SOURCE_DIR}/bench/window_memory.cpp)
    target_link_libraries(bench_window_memory PRIVATE vazez_window Qt6::Test dov_test_doubles)
  endif()
endif()
