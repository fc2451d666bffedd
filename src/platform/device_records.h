// A device list held in memory behind the SetupDi-like calls of devices.h.
// The Linux layer builds one from udev and sysfs; tests stand one of their own
// in for the operating system's (on every OS) through the device list source.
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

// What GetClassDevs hands out instead of the OS's devices: the seam a test's
// own device list uses (tests/doubles/device_list.h). A source returns false to
// let the OS answer, or true with set a device set of its own, or with set
// InvalidDeviceInfoSet and LastError() refusedCode (the OS's "access denied").
using TDeviceListSource = bool (*)(DeviceInfoSet& set, uint32_t refusedCode);
// nullptr: the OS's devices again.
void SetDeviceListSource(TDeviceListSource source);
// GetClassDevs' answer from the source, when one is set and it answers.
bool DeviceListFromSource(DeviceInfoSet& set, uint32_t refusedCode);

}  // namespace platform
