// Every test seam back to the real system on POSIX.
#include "platform/test_hooks.h"

#include "platform/device_records.h"
#include "platform/devices_linux.h"
#include "platform/fake_clock.h"
#include "platform/serial_posix.h"
#include "platform/version_table.h"

namespace platform {

void ResetTestHooks() {
    FakeClockStop();
    ClearDeviceListOverride();
    SetVersionTable(nullptr);
    SerialSysCallsReset();
    SetDeviceRoot("");
}

}  // namespace platform
