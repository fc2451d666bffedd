// Port discovery over the real SetupAPI. Under wine it lists only wine's own
// devices (no Ports class), which is enough to hold the Win32 layer to what
// GetRegistryProperty relies on: the error codes, the size asked for, the end
// of the enumeration, and a search that stores only names holding "(COM".
#include <cstring>
#include <set>
#include <string>

#include "doubles/device_list.h"
#include "fixture.h"
#include "platform/devices.h"
#include "platform/errors.h"

namespace {

using platform::TDeviceProperty;
constexpr TDeviceProperty NameProperties[] = {TDeviceProperty::FriendlyName, TDeviceProperty::DeviceDesc,
                                              TDeviceProperty::Class, TDeviceProperty::ClassGuid};

class DevicesWin32 : public FreshState {};

TEST_F(DevicesWin32, PropertyReadsGiveTheCodesTheSearchActsOn) {
    const platform::DeviceInfoSet set = platform::GetClassDevs();
    ASSERT_NE(set, platform::InvalidDeviceInfoSet) << platform::SysErrorMessage(platform::LastError());
    platform::DeviceInfoData data;
    data.cbSize = sizeof data;
    uint32_t members = 0;
    uint32_t texts = 0;
    std::set<uint32_t> codes;
    for (; platform::EnumDeviceInfo(set, members, data); ++members) {
        for (const TDeviceProperty property : NameProperties) {
            uint8_t buffer[unit_COMM::Comm_bMax + 1] = {};
            uint32_t required = 0;
            if (platform::GetDeviceRegistryProperty(set, data, property, buffer, unit_COMM::Comm_bMax, &required)) {
                const size_t length = std::strlen(reinterpret_cast<const char*>(buffer));
                if (length == 0) continue;
                ++texts;
                // Too small a buffer: ERROR_INSUFFICIENT_BUFFER and the size the text needs.
                uint8_t small[1] = {};
                uint32_t asked = 0;
                EXPECT_FALSE(platform::GetDeviceRegistryProperty(set, data, property, small, 1, &asked));
                EXPECT_EQ(platform::LastError(), platform::ShortBufferError());
                EXPECT_EQ(asked, length + 1) << "member " << members << ", property " << static_cast<uint32_t>(property);
            } else {
                codes.insert(platform::LastError());
            }
        }
    }
    EXPECT_EQ(platform::LastError(), platform::NoMoreItemsError()) << "the enumeration ended on another failure";
    EXPECT_GT(members, 0u) << "SetupAPI listed no device at all";
    EXPECT_GT(texts, 0u) << "no device gave a name property";
    // A property a device lacks is ERROR_INVALID_DATA; nothing else may come
    // out of a read with a 255-byte buffer but a longer text.
    for (const uint32_t code : codes)
        EXPECT_TRUE(code == platform::NoDataError() || code == platform::ShortBufferError())
            << "property read failed with " << code << ": " << platform::SysErrorMessage(code);
    EXPECT_TRUE(platform::DestroyDeviceInfoList(set));
}

TEST_F(DevicesWin32, SearchStoresOnlyComPortsFromSlotOneOn) {
    unit_COMM::CommPortSearch();
    bool gap = false;
    for (int slot = unit_COMM::CommMin; slot <= unit_COMM::CommMax; ++slot) {
        const std::string name = unit_File::TextToUtf8(unit_COMM::CommName[slot]);
        if (name.empty()) {
            gap = true;
            continue;
        }
        EXPECT_FALSE(gap) << "slot " << slot << " filled after an empty one";
        EXPECT_NE(name.find("(COM"), std::string::npos) << "slot " << slot << ": " << name;
    }
    EXPECT_EQ(platform::DeviceRecordSetsOpen(), 0u);
}

TEST_F(DevicesWin32, ATestListStandsInForSetupApi) {
    platform::TDeviceRecord port, other;
    port.Properties[platform::TDeviceProperty::FriendlyName] = "USB Serial Port (COM12)";
    other.Properties[platform::TDeviceProperty::DeviceDesc] = "Disk drive";
    platform::SetDeviceListOverride({other, port});
    unit_COMM::CommPortSearch();
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[1]), "USB Serial Port (COM12)");
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[2]), "");
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommPortPath(unit_COMM::CommName[1])), "\\\\.\\COM12");
    EXPECT_EQ(platform::DeviceRecordSetsOpen(), 0u);
}

}  // namespace
