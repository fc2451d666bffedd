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

// The name properties of a device that port discovery reads, in the order it
// tries them (devices_win32.cpp maps them to SetupAPI's property codes).
enum class TDeviceProperty : uint32_t { FriendlyName, DeviceDesc, Class, ClassGuid };

// The devices present, of every class.
DeviceInfoSet GetClassDevs();
bool EnumDeviceInfo(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data);
// The property as 8-bit ANSI text into buffer (at most length bytes); on failure
// LastError() is NoDataError() (no such property), ShortBufferError()
// (*requiredLength set) or another code (errors.h).
bool GetDeviceRegistryProperty(DeviceInfoSet set, const DeviceInfoData& data, TDeviceProperty property,
                               uint8_t* buffer, uint32_t length, uint32_t* requiredLength);
bool DestroyDeviceInfoList(DeviceInfoSet set);

// The text every serial port's name holds before its port: "(COM" on Windows,
// "(/dev/" on Linux.
const std::u16string& DevicePortMarker();

// A port as a user types it where no listed name is given (dov send --port): on
// Linux a relative path ("ttyV0", "./ttyV0", "sub/ttyV0") names that file in the
// working folder, and a bare name that is no file there the device of that name
// in /dev ("ttyUSB0" is /dev/ttyUSB0), as serial tools take them; the path is
// given back absolute. A name a port list gives (it holds DevicePortMarker), an
// absolute path, a network port (tcp://HOST:PORT), a text that names nothing and is no word of a device name
// ("Some device") and every text on Windows come back as they are.
std::u16string TypedPortPath(const std::u16string& typed);

}  // namespace platform
