# The window VAZ_EZ: Qt 6 Widgets over the system's units. Included by the top
# CMakeLists.txt once Qt 6 (Widgets, Test) is found.

# The library vazez_window and the program VAZ_EZ: src/window.
add_subdirectory(${CMAKE_SOURCE_DIR}/src/window ${CMAKE_BINARY_DIR}/src/window)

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
