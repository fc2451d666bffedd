// The tests' own device list: GetClassDevs hands it out instead of the
// operating system's devices, on every OS (through the device list source of
// platform/device_records.h).
#pragma once

#include <vector>

#include "platform/device_records.h"

namespace platform {

// From now on GetClassDevs lists records; with failOpen it fails as when no
// device information set can be had.
void SetDeviceListOverride(std::vector<TDeviceRecord> records, bool failOpen = false);
// The OS's devices again.
void ClearDeviceListOverride();

}  // namespace platform
