// unit_COMM: finding the serial ports present by their device names.
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/devices.h"
#include "platform/errors.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace unit_COMM {

namespace {

// "<未知>" in code page 932: the name of a device that gives none of its own.
constexpr uint8_t UnknownDeviceName[] = {0x3C, 0x96, 0xA2, 0x92, 0x6D, 0x3E};

// Frees the device information set however the search ends.
class TDeviceInfoSetGuard {
public:
    explicit TDeviceInfoSetGuard(platform::DeviceInfoSet set) : Set(set) {}
    ~TDeviceInfoSetGuard() { platform::DestroyDeviceInfoList(Set); }
    TDeviceInfoSetGuard(const TDeviceInfoSetGuard&) = delete;
    TDeviceInfoSetGuard& operator=(const TDeviceInfoSetGuard&) = delete;

private:
    platform::DeviceInfoSet Set;
};

}  // namespace

const std::u16string& CommPortMarker() { return platform::DevicePortMarker(); }

bool GetRegistryProperty(platform::DeviceInfoSet DeviceInfoSet, const platform::DeviceInfoData& DeviceInfoData,
                         platform::TDeviceProperty AProperty, std::vector<uint8_t>& Buffer, uint32_t& Length) {
    for (;;) {
        uint32_t ReqLen = 0;
        if (platform::GetDeviceRegistryProperty(DeviceInfoSet, DeviceInfoData, AProperty, Buffer.data(), Length,
                                                &ReqLen))
            return Buffer[0] != 0;
        const uint32_t error = platform::LastError();
        if (error == platform::NoDataError()) return Buffer[0] != 0;  // the device has no such property
        if (error != platform::ShortBufferError()) return false;
        // A longer text: read it whole into a buffer of the size asked for.
        if (ReqLen <= Length) return false;  // no progress possible; never loop on it
        Buffer.assign(static_cast<size_t>(ReqLen) + 1, 0);
        Length = ReqLen;
    }
}

void CommPortSearch() {
    const platform::DeviceInfoSet DeviceInfoSet = platform::GetClassDevs();
    if (DeviceInfoSet == platform::InvalidDeviceInfoSet) return;
    TDeviceInfoSetGuard guard(DeviceInfoSet);

    platform::DeviceInfoData DeviceInfoData;
    DeviceInfoData.cbSize = sizeof(platform::DeviceInfoData);
    int count = 0;
    for (uint32_t index = 0; platform::EnumDeviceInfo(DeviceInfoSet, index, DeviceInfoData); ++index) {
        std::vector<uint8_t> DeviceName(Comm_bMax + 1, 0);
        uint32_t Length = Comm_bMax;
        bool found = false;
        using platform::TDeviceProperty;
        for (const TDeviceProperty property : {TDeviceProperty::FriendlyName, TDeviceProperty::DeviceDesc,
                                               TDeviceProperty::Class, TDeviceProperty::ClassGuid}) {
            Length = Comm_bMax;
            if (GetRegistryProperty(DeviceInfoSet, DeviceInfoData, property, DeviceName, Length)) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::fill(DeviceName.begin(), DeviceName.end(), 0);
            std::memcpy(DeviceName.data(), UnknownDeviceName, sizeof UnknownDeviceName);
        }
        // The buffer always ends in a NUL: a read fills at most Length of its Length + 1 bytes.
        const std::u16string name = platform::AnsiToText(reinterpret_cast<const char*>(DeviceName.data()));
        if (name.find(CommPortMarker()) == std::u16string::npos) continue;
        // Slots 1 to 16; a 17th port and later ones have no slot and are left out.
        if (++count <= CommMax) CommName[count] = name;
    }
}

std::u16string CommPortPath(const std::u16string& portName) {
    // A port typed by hand (a relative path, a bare device name) as the path it names.
    return CommPortPathOf(platform::TypedPortPath(portName), CommPortMarker());
}

std::u16string PortShownName(const std::u16string& portName) {
    static const std::u16string devicePrefix = u"\\\\.\\";
    const std::u16string path = CommPortPath(portName);
    if (path.empty()) return portName;
    const std::u16string shown = path.rfind(devicePrefix, 0) == 0 ? path.substr(devicePrefix.size()) : path;
    // A port typed by hand is shown as given and with the path it was taken for.
    return platform::TypedPortPath(portName) == portName ? shown : portName + u" (" + shown + u")";
}

namespace {

// A port as a Windows user writes it: "COM3", "com3" or "\\.\COM3" (letters in
// any case, every character after "COM" a digit). Empty for any other text.
std::u16string WindowsPortPathOfText(const std::u16string& text) {
    static const std::u16string devicePrefix = u"\\\\.\\";
    size_t at = text.compare(0, devicePrefix.size(), devicePrefix) == 0 ? devicePrefix.size() : 0;
    if (text.size() < at + 4) return {};
    for (const char16_t c : {u'C', u'O', u'M'}) {
        if (text[at] != c && text[at] != c - u'A' + u'a') return {};
        ++at;
    }
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return {};
    int32_t number;
    if (!unit_File::TryStrToInt(text.substr(at), number)) return {};
    return u"\\\\.\\COM" + unit_File::FormatNum(number, 1);
}

}  // namespace

std::u16string CommPortPathOf(const std::u16string& portName, const std::u16string& marker) {
    // A device server on the network is given as its address, on every OS.
    if (platform::SerialIsNetworkPath(portName)) return portName;
    const size_t at = portName.find(marker);
    if (at == std::u16string::npos) {
        // Not a listed name: on Windows a port as typed (COM3, com3, \\.\COM3);
        // elsewhere a device given by its own path (/dev/ttyUSB0, /tmp/ttyV0 that
        // socat made): any path may name a port; opening checks it is a terminal.
        if (marker == u"(COM") return WindowsPortPathOfText(portName);
        if (!portName.empty() && portName[0] == u'/') return portName;
        return {};
    }
    if (marker == u"(COM") {
        // Every digit after "(COM": COM123 is port 123.
        size_t end = at + marker.size();
        while (end < portName.size() && portName[end] >= u'0' && portName[end] <= u'9') ++end;
        int32_t number;
        if (!unit_File::TryStrToInt(portName.substr(at + marker.size(), end - at - marker.size()), number)) return {};
        return u"\\\\.\\COM" + unit_File::FormatNum(number, 1);
    }
    // The path inside the parentheses: "USB UART (/dev/ttyUSB0)" -> "/dev/ttyUSB0".
    const size_t close = portName.find(u')', at);
    if (close == std::u16string::npos || close == at + marker.size()) return {};
    return portName.substr(at + 1, close - at - 1);
}

}  // namespace unit_COMM
