// A device list held in memory behind the SetupDi-like calls of devices.h.
// The Linux layer builds one from udev and sysfs; tests stand one of their own
// in for the operating system's (on every OS).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace platform {

struct TDeviceRecord {
    std::map<TDeviceProperty, std::string> Properties;  // 8-bit ANSI text, no NUL
    std::map<TDeviceProperty, uint32_t> Errors;         // the error code the property's read fails with
    bool Throws = false;                         // every property read raises (tests)
};

DeviceInfoSet DeviceRecordSetOpen(std::vector<TDeviceRecord> records);
bool DeviceRecordSetIs(DeviceInfoSet set);
bool DeviceRecordSetEnum(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data);
bool DeviceRecordSetProperty(DeviceInfoSet set, const DeviceInfoData& data, TDeviceProperty property, uint8_t* buffer,
                             uint32_t length, uint32_t* requiredLength);
bool DeviceRecordSetDestroy(DeviceInfoSet set);
// Sets not destroyed yet (tests: every search destroys its set).
size_t DeviceRecordSetsOpen();

// Tests: the list GetClassDevs hands out instead of the OS's devices. With
// failOpen, GetClassDevs fails as when no device information set can be had.
void SetDeviceListOverride(std::vector<TDeviceRecord> records, bool failOpen = false);
void ClearDeviceListOverride();
// GetClassDevs' answer when a test set a list: true with set a device set of
// that list, or InvalidDeviceInfoSet and LastError() refusedCode (the OS's
// "access denied") when the test wants the open to fail.
bool DeviceListOverrideSet(DeviceInfoSet& set, uint32_t refusedCode);

}  // namespace platform
