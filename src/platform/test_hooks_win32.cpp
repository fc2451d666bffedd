// Every test seam back to the real system on Windows (the version resource,
// the serial calls and SetupAPI have no seams of their own here).
#include "platform/test_hooks.h"

#include "platform/device_records.h"
#include "platform/fake_clock.h"

namespace platform {

void ResetTestHooks() {
    FakeClockStop();
    ClearDeviceListOverride();
}

}  // namespace platform
