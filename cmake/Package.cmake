# The release archive: `cmake --build BUILD --target package` makes
# DOV-II-<version>-<system>, one top folder holding the programs and a short
# text on starting them; <system> is win64, linux-x86_64 or linux-arm64.
# A ZIP on Windows (unzipped anywhere the user may write, it runs: schedules and
# SendLog.Dat are written beside the programs), a TGZ on Linux.
if(WIN32)
  set(DOV_PACKAGE_SYSTEM win64)
  set(CPACK_GENERATOR ZIP)
  set(DOV_PACKAGE_TEXT ${CMAKE_BINARY_DIR}/README-win64.txt)
  # CR LF: Notepad of Windows before 10 shows LF-only text as one line.
  configure_file(${CMAKE_SOURCE_DIR}/res/README-win64.txt.in ${DOV_PACKAGE_TEXT} @ONLY NEWLINE_STYLE CRLF)
else()
  # Debian's names for the processors: amd64 is x86_64, aarch64 is arm64.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(DOV_PACKAGE_SYSTEM linux-arm64)
    set(DOV_PACKAGE_SYSTEM_TITLE "arm64, 64-bit ARM")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(DOV_PACKAGE_SYSTEM linux-x86_64)
    set(DOV_PACKAGE_SYSTEM_TITLE "x86_64, 64-bit PC")
  else()
    set(DOV_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(DOV_PACKAGE_SYSTEM_TITLE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR TGZ)
  # The Debian 12 / Raspberry Pi OS bookworm packages the programs need: dov
  # only libudev1; the window Qt 6 Widgets (its X11 plug-in comes with
  # libqt6gui6), in a Wayland session Qt's Wayland plug-in, and the Tahoma of
  # fonts-wine that the layout is measured in. The text in the archive and the
  # README name them; tools/package-check.sh proves they suffice.
  set(DOV_LINUX_RUNTIME_PACKAGES "libqt6widgets6 qt6-wayland fonts-wine libudev1")
  # The archive unpacks to one folder, DOV-II, the same for every version, so
  # the desktop entry can name it and an update unpacked over it keeps the
  # schedules and the send log.
  set(DOV_LINUX_PROGRAM_DIR /opt/DOV-II)
  set(DOV_PACKAGE_TEXT ${CMAKE_BINARY_DIR}/README-linux.txt)
  configure_file(${CMAKE_SOURCE_DIR}/res/README-linux.txt.in ${DOV_PACKAGE_TEXT} @ONLY)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /DOV-II)
  # The desktop entry that `cmake --install` writes names the install folder;
  # in the archive it names the folder the text says to unpack to.
  set(CPACK_DOV_DESKTOP_TEMPLATE ${CMAKE_SOURCE_DIR}/res/vaz_ez.desktop)
  set(CPACK_DOV_PROGRAM_DIR ${DOV_LINUX_PROGRAM_DIR})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageDesktopEntry.cmake)
endif()
if(EXISTS ${DOV_PACKAGE_TEXT})
  install(FILES ${DOV_PACKAGE_TEXT} DESTINATION . RENAME README.txt)
endif()

# Every package carries the licences (its notices name Qt's, nlohmann/json's and
# the runtime's): no package without them.
foreach(notice LICENSE THIRD-PARTY-NOTICES.txt)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${notice})
    message(FATAL_ERROR "${notice} is missing: every package carries it (tools/third-party-notices.sh writes the notices)")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME DOV-II)
set(CPACK_PACKAGE_VENDOR "DOV II")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(DOV_PACKAGE_FILE_NAME DOV-II-${PROJECT_VERSION}-${DOV_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_FILE_NAME ${DOV_PACKAGE_FILE_NAME})
if(WIN32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
set(CPACK_STRIP_FILES ON)
# Only the programs and the text: the tests and GoogleTest install nothing.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
