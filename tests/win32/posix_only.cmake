# What the Windows build leaves out of tests/test_*.cpp: programs and cases that
# show what only the POSIX layer has (its seams, POSIX headers, locales, "/"
# paths, strerror texts). The tests in tests/win32 show the same behaviour
# through the Win32 layer.
set(DOV_POSIX_ONLY_TESTS
  test_app_status      # the compiled-in version table; test_version_* read the real resource
  test_schedule_files  # RLIMIT_FSIZE (sys/resource.h)
  test_dov_cli         # sys/wait.h and a POSIX shell
  test_serial_port     # pseudo-terminals, termios and the POSIX system-call seam
  test_comm            # the same (tests/win32/test_comm_win32 runs unit_COMM over COM ports)
)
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
