// The Linux device layer on a fixture sysfs tree (tests/data/sysfs).
#include <algorithm>
#include <filesystem>

#include "fixture.h"
#include "platform/devices_linux.h"

namespace {

class LinuxDevices : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        root = std::string(DOV_TEST_DATA) + "/sysfs";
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
    CommPortSearch();
    EXPECT_EQ(TextToUtf8(CommName[1]), "cdc_acm (/dev/ttyACM0)");
    EXPECT_EQ(TextToUtf8(CommName[3]), "FT232R USB UART (/dev/ttyUSB0)");
    EXPECT_EQ(TextToUtf8(CommName[5]), "ttyX10 (/dev/ttyX10)");
    EXPECT_TRUE(CommName[6].empty());
    EXPECT_EQ(CommPortPath(CommName[3]), u"/dev/ttyUSB0");
}

TEST_F(LinuxDevices, TheLineOfTheSystemConsoleIsNotOffered) {
    const std::filesystem::path copy = dir / "sysfs";
    std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::copy_symlinks);
    std::filesystem::create_directories(copy / "sys/class/tty/console");
    PutFile("sysfs/sys/class/tty/console/active", "tty0 ttyS0\n");
    platform::SetDeviceRoot(copy.string());
    const std::vector<std::string> names = platform::SerialDeviceNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "serial (/dev/ttyS0)"), 0);
    EXPECT_EQ(names.size(), 4u) << "only the console's line is left out";
}

TEST_F(LinuxDevices, NoSysfsMeansNoPorts) {
    platform::SetDeviceRoot((dir / "empty").string());
    EXPECT_TRUE(platform::SerialDeviceNames().empty());
    CommPortSearch();
    EXPECT_TRUE(CommName[1].empty());
}

}  // namespace
