// The devices present, with their name properties, as port discovery reads them.
// On Windows these are the SetupAPI calls; on Linux a read-only device list
// (udev, else sysfs) whose serial ports are named "description (/dev/ttyXXX)".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using DeviceInfoSet = uintptr_t;
inline constexpr DeviceInfoSet InvalidDeviceInfoSet = ~DeviceInfoSet(0);
struct DeviceInfoData {
    uint32_t cbSize = 0;
    uint32_t Index = 0;     // member index within the set
    uintptr_t Reserved = 0;
};

inline constexpr uint32_t DeviceErrorInvalidData = 13;         // ERROR_INVALID_DATA
inline constexpr uint32_t DeviceErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

DeviceInfoSet GetClassDevs(uint32_t flags);
bool EnumDeviceInfo(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data);
// The property as 8-bit ANSI text into buffer (at most length bytes); on failure
// LastError() is 13 (ERROR_INVALID_DATA: no such property) or 122
// (ERROR_INSUFFICIENT_BUFFER, *requiredLength set) or another code.
bool GetDeviceRegistryProperty(DeviceInfoSet set, const DeviceInfoData& data, uint32_t property,
                               uint8_t* buffer, uint32_t length, uint32_t* requiredLength);
bool DestroyDeviceInfoList(DeviceInfoSet set);

// The text every serial port's name holds before its port: "(COM" on Windows,
// "(/dev/" on Linux.
const std::u16string& DevicePortMarker();

}  // namespace platform
