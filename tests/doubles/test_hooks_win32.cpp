// Every test seam back to the real system on Windows (the version resource,
// the serial calls and SetupAPI have no seams of their own here).
#include "doubles/test_hooks.h"

#include "doubles/device_list.h"
#include "doubles/fake_clock.h"

namespace platform {

void ResetTestHooks() {
    FakeClockStop();
    ClearDeviceListOverride();
}

}  // namespace platform
