// The seams tests set to stand in for the operating system: the fake clock, the
// device list, and each OS's own (on POSIX the version table, the serial
// system-call table and the device root). The doubles live here, in the tests'
// own library; the programs keep only the seams they plug into. One call puts every one of them
// back to what the program runs with, so no test undoes them by hand.
#pragma once

namespace platform {

void ResetTestHooks();

}  // namespace platform
