// Serial devices on Linux, listed read-only from sysfs (no port is opened to
// list it), with the description from the udev database when udevd has filled
// it, else from sysfs attributes. Each is named "description (/dev/ttyXXX)".
#include "platform/devices_linux.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#ifdef DOV_HAVE_LIBUDEV
#include <libudev.h>
#endif

#include "platform/device_records.h"
#include "platform/devices.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/natural_order.h"
#include "platform/serial.h"
#include "platform/terminal.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex RootLock;
std::string Root = "/";

std::string DeviceRoot() {
    std::lock_guard<std::mutex> lock(RootLock);
    return Root;
}

// The first line of a sysfs attribute, trimmed; empty when absent.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
    line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
    return line;
}

// The last part of a symbolic link's target ("ftdi_sio" of .../drivers/ftdi_sio).
std::string LinkName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

// udev's vendor and model, when the udev database knows the device.
std::string UdevDescription(const std::string& kernelName) {
#ifdef DOV_HAVE_LIBUDEV
    udev* context = udev_new();
    if (!context) return {};
    std::string description;
    if (udev_device* device = udev_device_new_from_subsystem_sysname(context, "tty", kernelName.c_str())) {
        const auto property = [device](const char* fromDatabase, const char* own) {
            const char* value = udev_device_get_property_value(device, fromDatabase);
            if (!value || !*value) value = udev_device_get_property_value(device, own);
            std::string text = value ? value : "";
            std::replace(text.begin(), text.end(), '_', ' ');  // ID_MODEL writes blanks as "_"
            return text;
        };
        const std::string vendor = property("ID_VENDOR_FROM_DATABASE", "ID_VENDOR");
        const std::string model = property("ID_MODEL_FROM_DATABASE", "ID_MODEL");
        description = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
        udev_device_unref(device);
    }
    udev_unref(context);
    return description;
#else
    (void)kernelName;
    return {};
#endif
}

// From sysfs: the USB product string of the device or an ancestor, else the
// driver (passing over the serial core's own "port" and "ctrl" layers).
std::string SysfsDescription(const fs::path& device, const fs::path& devicesRoot) {
    std::error_code ec;
    const fs::path start = fs::canonical(device, ec);
    if (ec) return {};
    fs::path at = start;
    for (int level = 0; level < 4 && at.string().rfind(devicesRoot.string(), 0) == 0; ++level) {
        const std::string product = Attribute(at / "product");
        if (!product.empty()) return product;
        at = at.parent_path();
    }
    at = start;
    while (at.string().rfind(devicesRoot.string(), 0) == 0 && LinkName(at / "subsystem") == "serial-base")
        at = at.parent_path();
    return LinkName(at / "driver");
}

std::vector<std::string> ListSerialDevices() {
    const std::string root = DeviceRoot();
    const bool realRoot = root == "/";
    const fs::path sys = fs::path(root) / "sys";
    const fs::path classTty = sys / "class" / "tty";
    std::error_code ec;
    const fs::path devicesRoot = fs::canonical(sys / "devices", ec);

    // The line that carries the system console is not free for a device: frames
    // sent there would land on the console.
    std::vector<std::string> consoles;
    {
        std::istringstream active(Attribute(classTty / "console" / "active"));
        for (std::string name; active >> name;) consoles.push_back(name);
    }

    std::vector<std::string> kernelNames;
    for (fs::directory_iterator it(classTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path tty = it->path();
        // Virtual terminals, pseudo-terminals and the console have no device behind them.
        if (!fs::exists(tty / "device", ec)) continue;
        // A legacy port the kernel reserved without finding a UART (PORT_UNKNOWN).
        if (Attribute(tty / "type") == "0") continue;
        if (std::find(consoles.begin(), consoles.end(), tty.filename().string()) != consoles.end()) continue;
        kernelNames.push_back(tty.filename().string());
    }
    // "ttyUSB10" after "ttyUSB9".
    std::sort(kernelNames.begin(), kernelNames.end(),
              [](const std::string& a, const std::string& b) { return NaturalOrderBefore(a, b); });

    std::vector<std::string> names;
    for (const auto& kernelName : kernelNames) {
        std::string description = realRoot ? UdevDescription(kernelName) : std::string();
        if (description.empty()) description = SysfsDescription(classTty / kernelName / "device", devicesRoot);
        if (description.empty()) description = kernelName;
        names.push_back(description + " (/dev/" + kernelName + ")");
    }
    // Virtual devices ("dov simulate") come after the ports with hardware.
    if (realRoot)
        for (const auto& name : AnnouncedPseudoTerminals()) names.push_back(name);
    return names;
}

}  // namespace

void SetDeviceRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(RootLock);
    Root = root.empty() ? "/" : root;
}

std::vector<std::string> SerialDeviceNames() { return ListSerialDevices(); }

const std::u16string& DevicePortMarker() {
    static const std::u16string marker = u"(/dev/";
    return marker;
}

namespace {

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The working folder with "/" after it; "" when it cannot be told.
std::string WorkingFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) + (buffer[1] ? "/" : "") : std::string();
}

// Whether the text could be a device's file name: letters, digits, ".", "_", "-", "+".
bool IsDeviceWord(const std::string& text) {
    return !text.empty() && text != "." && text != ".." &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+';
           });
}

}  // namespace

std::u16string TypedPortPath(const std::u16string& typed) {
    if (typed.empty() || typed[0] == u'/' || typed.find(DevicePortMarker()) != std::u16string::npos ||
        SerialIsNetworkPath(typed))
        return typed;
    std::string name = Utf16ToUtf8(typed);
    const bool folders = name.find('/') != std::string::npos;
    const std::string here = WorkingFolder();
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    if (here.empty() || name.empty()) return typed;
    if (PathExists(here + name)) return Utf8ToUtf16(here + name);
    if (!folders && IsDeviceWord(name)) return Utf8ToUtf16("/dev/" + name);
    if (folders) return Utf8ToUtf16(here + name);
    return typed;
}

DeviceInfoSet GetClassDevs() {
    if (DeviceInfoSet set; DeviceListFromSource(set, EACCES)) return set;
    std::vector<TDeviceRecord> records;
    // Only serial devices are listed: the friendly name and the description
    // hold the whole name, as the search reads them first.
    for (const auto& utf8Name : ListSerialDevices()) {
        // Properties are ANSI text, as the search converts them back.
        const std::string name = TextToAnsi(Utf8ToUtf16(utf8Name));
        TDeviceRecord record;
        record.Properties[TDeviceProperty::FriendlyName] = name;
        record.Properties[TDeviceProperty::DeviceDesc] = name;
        record.Properties[TDeviceProperty::Class] = "Ports";
        records.push_back(std::move(record));
    }
    return DeviceRecordSetOpen(std::move(records));
}

bool EnumDeviceInfo(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data) {
    return DeviceRecordSetEnum(set, memberIndex, data);
}

bool GetDeviceRegistryProperty(DeviceInfoSet set, const DeviceInfoData& data, TDeviceProperty property, uint8_t* buffer,
                               uint32_t length, uint32_t* requiredLength) {
    return DeviceRecordSetProperty(set, data, property, buffer, length, requiredLength);
}

bool DestroyDeviceInfoList(DeviceInfoSet set) { return DeviceRecordSetDestroy(set); }

}  // namespace platform
