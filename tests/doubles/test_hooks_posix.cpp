// Every test seam back to the real system on POSIX.
#include "doubles/test_hooks.h"

#include "doubles/device_list.h"
#include "doubles/fake_clock.h"
#include "doubles/version_table.h"
#include "platform/devices_linux.h"
#include "platform/serial_posix.h"

namespace platform {

void ResetTestHooks() {
    FakeClockStop();
    ClearDeviceListOverride();
    SetVersionTable(nullptr);
    SerialSysCallsReset();
    SetDeviceRoot("");
}

}  // namespace platform
