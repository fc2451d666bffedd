// Reading a line's exclusive mode (TIOCEXCL) back with the TIOCGEXCL query.
// qemu-user, which runs the tests of a build for another processor, passes
// flock and TIOCEXCL on to the kernel but does not implement TIOCGEXCL: there,
// and only there, a check that reads the mode back is skipped with the reason.
#pragma once

#include <sys/ioctl.h>

#include <cerrno>
#include <string>

// The emulator the tests run under ("" for a native build).
#ifndef DOV_TEST_EMULATOR
#define DOV_TEST_EMULATOR ""
#endif

// Why the exclusive mode of the open line FD cannot be read back here, or ""
// when it can. Natively a failing query is no reason: the test's own check fails.
inline std::string ExclusiveQueryUnsupported(int fd) {
    int exclusive = 0;
    const std::string emulator = DOV_TEST_EMULATOR;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 || errno != ENOSYS || emulator.empty()) return "";
    return "the emulator " + emulator +
           " does not implement the TIOCGEXCL query (ENOSYS), so whether the line was left in exclusive mode "
           "cannot be read back here (the test's other checks ran)";
}
