# Fails when a shipped program carries a test double: its symbols (nm) hold a
# name that only tests/doubles defines.
#   cmake -DNM=... -DPROGRAMS="dov;VAZ_EZ" -P programs_without_doubles.cmake
set(doubles FakeClockStart FakeClockAt FakeClockAdvance FakeClockOnWait
    SetDeviceListOverride ClearDeviceListOverride SetVersionTable ResetTestHooks)
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read the symbols of ${program}")
  endif()
  foreach(name ${doubles})
    if(symbols MATCHES "platform::${name}\\(")
      message(FATAL_ERROR "${program} carries the test double ${name}")
    endif()
  endforeach()
  message(STATUS "${program}: no test double")
endforeach()
