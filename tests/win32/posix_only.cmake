# What the Windows build leaves out of tests/test_*.cpp: programs and cases that
# show what only the POSIX layer has (its seams, POSIX headers, locales, "/"
# paths, strerror texts). The tests in tests/win32 show the same behaviour
# through the Win32 layer (test_comm_win32, test_devices_win32,
# test_files_win32, test_codepage_win32, test_version_*).
#
# A test program is left out when its file is named test_*_posix.cpp or
# test_*_linux.cpp, when it includes a header only POSIX has (below), or when
# it is listed here.
set(DOV_POSIX_ONLY_INCLUDES
  "#include [<\"](sys/[a-z]+|unistd|spawn|pty|poll|grp|pwd|termios|fcntl|dirent|signal)\\.h[>\"]"
  "#include \"(pty_device\\.h|platform/serial_posix\\.h|platform/devices_linux\\.h|platform/version_table\\.h)\""
)
set(DOV_POSIX_ONLY_TESTS)
# Single cases, as gtest filter patterns.
set(DOV_POSIX_ONLY_CASES
  # The code page follows CP_ACP on Windows, not the C library's locale.
  CodePage.KeepsEveryByteInAsciiAndUtf8Locales
  CodePage.DecodesTheLocaleCharacterSet
  FuzzFound/SaveAgain.*
  # strerror's "Is a directory"; Windows reports access denied (test_files_win32).
  SendLog.FailureIsAnIOErrorNamingTheFile
)
# Cases whose expected text is Windows' own, which wine words differently.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  list(APPEND DOV_POSIX_ONLY_CASES
    RaiseLastOSError.CarriesTheCodeAndTheSystemText  # wine: "Resource type not found."
  )
endif()
