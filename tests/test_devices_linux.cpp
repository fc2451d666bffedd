// The Linux device layer on a fixture sysfs tree (tests/data/sysfs).
#include <algorithm>
#include <filesystem>

#include "fixture.h"
#include "platform/devices.h"
#include "platform/devices_linux.h"
#include "platform/errors.h"

namespace {

// Points the device layer at a directory tree in place of the real /sys and checks what it makes
// of it: the list of port names, the search that fills CommName, and the error codes of the single
// device calls. The root is a setting of the platform layer, not of the fixture object, so SetUp
// sets it for each test and a test that needs another tree calls SetDeviceRoot again before it
// asks for names.
class LinuxDevices : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        root = std::string(DOV_TEST_DATA) + "/sysfs";
        // Stops here when the test data is missing, which would otherwise look like a machine
        // without ports.
        ASSERT_TRUE(std::filesystem::is_directory(root + "/sys/class/tty")) << "missing fixture " << root;
        platform::SetDeviceRoot(root);
    }
    std::string root;
};

TEST_F(LinuxDevices, PresentPortsAreNamedByTheirBestDescription) {
    const std::vector<std::string> expected = {
        "cdc_acm (/dev/ttyACM0)",                               // no product string: the driver
        "serial (/dev/ttyS0)",                                  // the serial core's layers passed over
        "FT232R USB UART (/dev/ttyUSB0)",                       // USB product string
        "CP2102 USB to UART Bridge Controller (/dev/ttyUSB10)",  // after ttyUSB0, numbers as numbers
        "ttyX10 (/dev/ttyX10)",                                 // nothing known: the kernel name
    };
    // Left out: ttyS1 (legacy port, type 0), tty0 and ptmx (no device behind them).
    EXPECT_EQ(platform::SerialDeviceNames(), expected);
}

TEST_F(LinuxDevices, TheSearchFindsThemThroughTheDeviceCalls) {
    unit_COMM::CommPortSearch();
    // The names are stored from index 1 in the order of the list above, so five ports fill 1 to 5
    // and entry 6 stays empty.
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[1]), "cdc_acm (/dev/ttyACM0)");
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[3]), "FT232R USB UART (/dev/ttyUSB0)");
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[5]), "ttyX10 (/dev/ttyX10)");
    EXPECT_TRUE(unit_COMM::CommName[6].empty());
    // The path is the part in parentheses, so the device can be opened from the displayed name
    // alone.
    EXPECT_EQ(unit_COMM::CommPortPath(unit_COMM::CommName[3]), u"/dev/ttyUSB0");
}

TEST_F(LinuxDevices, TheLineOfTheSystemConsoleIsNotOffered) {
    const std::filesystem::path copy = dir / "sysfs";
    // The test adds a file, so it works on a copy and leaves the shared tree as it is. Symbolic
    // links are copied as links to keep the tree's shape.
    std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::copy_symlinks);
    std::filesystem::create_directories(copy / "sys/class/tty/console");
    PutFile("sysfs/sys/class/tty/console/active", "tty0 ttyS0\n");
    platform::SetDeviceRoot(copy.string());
    const std::vector<std::string> names = platform::SerialDeviceNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "serial (/dev/ttyS0)"), 0);
    // Five ports less ttyS0. The other console, tty0, was not in the list to begin with.
    EXPECT_EQ(names.size(), 4u) << "only the console's line is left out";
}

// The device calls fail with Linux's own codes: the system's text says what
// happened, never what a Windows code would mean as errno (13 "Permission
// denied", 122 "Disk quota exceeded").
TEST_F(LinuxDevices, FailedPropertyReadsSayWhatHappened) {
    const platform::DeviceInfoSet set = platform::GetClassDevs();
    ASSERT_NE(set, platform::InvalidDeviceInfoSet);
    platform::DeviceInfoData data;
    // Entry 0 is ttyACM0, whose name the short buffer and the size check below rely on.
    ASSERT_TRUE(platform::EnumDeviceInfo(set, 0, data));
    uint8_t buffer[256] = {};
    uint32_t required = 0;
    struct {
        const char* what;
        platform::TDeviceProperty property;
        uint32_t length;
        std::string text;
    } cases[] = {
        {"a property the device lacks", platform::TDeviceProperty::ClassGuid, sizeof buffer, "No data available"},
        {"a buffer too short for the name", platform::TDeviceProperty::FriendlyName, 4, "No buffer space available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(platform::GetDeviceRegistryProperty(set, data, c.property, buffer, c.length, &required));
        // The error code is fetched straight after the failed call, before another call can
        // replace it.
        const uint32_t code = platform::LastError();
        EXPECT_EQ(platform::SysErrorMessage(code), c.text) << "code " << code;
        EXPECT_NE(platform::ErrorKind(code), platform::TErrorKind::AccessDenied);
        EXPECT_NE(platform::ErrorKind(code), platform::TErrorKind::NoSpace);
    }
    // Holds what the last row left, so the row with the short buffer must stay last. The name has
    // 22 characters and the size asked for is 23.
    EXPECT_EQ(required, std::string("cdc_acm (/dev/ttyACM0)").size() + 1) << "the size the name needs";
    EXPECT_FALSE(platform::EnumDeviceInfo(set, 99, data));
    EXPECT_EQ(platform::SysErrorMessage(platform::LastError()), "No such device") << "past the last device";
    EXPECT_TRUE(platform::DestroyDeviceInfoList(set));
    // The same handle again: the first call has ended the set, so the second must fail and set an
    // error of its own.
    EXPECT_FALSE(platform::DestroyDeviceInfoList(set));
    EXPECT_EQ(platform::SysErrorMessage(platform::LastError()), "Bad file descriptor") << "a set already destroyed";
}

TEST_F(LinuxDevices, NoSysfsMeansNoPorts) {
    // This folder is not created by the test, so the root itself does not exist.
    platform::SetDeviceRoot((dir / "empty").string());
    EXPECT_TRUE(platform::SerialDeviceNames().empty());
    unit_COMM::CommPortSearch();
    EXPECT_TRUE(unit_COMM::CommName[1].empty());
}

}  // namespace
