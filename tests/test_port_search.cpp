// Port discovery on a device list of the test's own: the matching rules, the
// slots, the property reads and the placeholder.
#include "doubles/device_list.h"
#include "fixture.h"

namespace {

using platform::TDeviceProperty;
using platform::TDeviceRecord;

// A device whose only property is the given text.
TDeviceRecord Device(platform::TDeviceProperty property, const std::string& text) {
    // The properties not set here count as missing, so a search falls through to the one that is
    // given.
    TDeviceRecord d;
    d.Properties[property] = text;
    return d;
}

// The marker depends on the OS, and so does the name: Port("B", 9) gives "B (/dev/port9)" where
// the marker is "(/dev/", and "B (COMport9)" where it is "(COM".
std::string Port(const std::string& description, int n) {
    return description + " " + unit_File::TextToUtf8(unit_COMM::CommPortMarker()) + "port" + std::to_string(n) + ")";
}

class PortSearch : public FreshState {
protected:
    // Runs after every test of this fixture, so each search is also checked for giving back its
    // device set, whatever the test itself was about.
    void TearDown() override {
        EXPECT_EQ(platform::DeviceRecordSetsOpen(), 0u) << "a device information set was not destroyed";
        FreshState::TearDown();
    }
    void Search(std::vector<TDeviceRecord> devices) {
        platform::SetDeviceListOverride(std::move(devices));
        unit_COMM::CommPortSearch();
    }
    std::vector<std::string> Slots() {
        std::vector<std::string> slots;
        // The slots run from CommMin to CommMax. Entry 0 of CommName lies outside that range and
        // is looked at separately.
        for (int k = unit_COMM::CommMin; k <= unit_COMM::CommMax; ++k)
            slots.push_back(unit_File::TextToUtf8(unit_COMM::CommName[k]));
        return slots;
    }
    // Pads the expected names with empty ones up to the number of slots, so a comparison also
    // proves that the slots after the last name are empty.
    static std::vector<std::string> SlotsOf(std::vector<std::string> names) {
        names.resize(unit_COMM::CommMax);
        return names;
    }
};

TEST_F(PortSearch, MatchingNamesFillTheSlotsInEnumerationOrder) {
    const std::string marker = unit_File::TextToUtf8(unit_COMM::CommPortMarker());
    // The first property that can be read and is not empty decides, even when it lacks the marker.
    // So an empty or failed friendly name lets the description count, while "Keyboard" ends the
    // matter and the device is left out.
    struct TCase {
        const char* Name;
        std::vector<TDeviceRecord> Devices;
        std::vector<std::string> Slots;
    } cases[] = {
        {"two ports in enumeration order, not port order",
         {Device(TDeviceProperty::FriendlyName, Port("B", 9)), Device(TDeviceProperty::FriendlyName, "Mouse"),
          Device(TDeviceProperty::FriendlyName, Port("A", 1))},
         {Port("B", 9), Port("A", 1)}},
        {"the marker is case-sensitive", {Device(TDeviceProperty::FriendlyName, "Port (com3)"), Device(TDeviceProperty::FriendlyName, "(/DEV/x)")}, {}},
        {"no friendly name: the description", {Device(TDeviceProperty::DeviceDesc, Port("Desc", 2))}, {Port("Desc", 2)}},
        {"the class text", {Device(TDeviceProperty::Class, Port("Class", 3))}, {Port("Class", 3)}},
        {"the class GUID text", {Device(TDeviceProperty::ClassGuid, Port("Guid", 4))}, {Port("Guid", 4)}},
        {"an empty friendly name falls through to the description",
         {[] {
             TDeviceRecord d = Device(TDeviceProperty::FriendlyName, "");
             d.Properties[TDeviceProperty::DeviceDesc] = Port("Desc", 5);
             return d;
         }()},
         {Port("Desc", 5)}},
        {"a friendly name without the marker hides a description with it",
         {[] {
             TDeviceRecord d = Device(TDeviceProperty::FriendlyName, "Keyboard");
             d.Properties[TDeviceProperty::DeviceDesc] = Port("Desc", 6);
             return d;
         }()},
         {}},
        {"a failed read (other error) moves on to the next property",
         {[] {
             TDeviceRecord d = Device(TDeviceProperty::DeviceDesc, Port("Desc", 7));
             // The read fails with an error instead of finding the property missing; the search
             // must treat this device as unreadable for that one property only.
             d.Errors[TDeviceProperty::FriendlyName] = 5;
             return d;
         }()},
         {Port("Desc", 7)}},
        {"a device with no name at all gets the placeholder, never stored", {TDeviceRecord{}}, {}},
        {"no devices", {}, {}},
    };
    for (const auto& c : cases) {
        // A search leaves old names in the slots it does not fill, so without this reset a row
        // would see the names of the row before.
        unit_COMM::InitUnitCOMM();
        Search(c.Devices);
        EXPECT_EQ(Slots(), SlotsOf(c.Slots)) << c.Name;
    }
}

TEST_F(PortSearch, ASearchDoesNotClearTheSlotsFirst) {
    Search({Device(TDeviceProperty::FriendlyName, Port("A", 1)), Device(TDeviceProperty::FriendlyName, Port("B", 2)),
            Device(TDeviceProperty::FriendlyName, Port("C", 3))});
    // One device overwrites slot 1 only: A becomes D, while B and C stay from the first search.
    Search({Device(TDeviceProperty::FriendlyName, Port("D", 4))});
    EXPECT_EQ(Slots(), SlotsOf({Port("D", 4), Port("B", 2), Port("C", 3)}));
}

TEST_F(PortSearch, ASeventeenthPortHasNoSlot) {
    std::vector<TDeviceRecord> devices;
    std::vector<std::string> names;
    // There are 16 slots, so the seventeenth port is one too many. It must be dropped without
    // pushing out an earlier name or writing past the last slot.
    for (int n = 1; n <= 17; ++n) {
        devices.push_back(Device(TDeviceProperty::FriendlyName, Port("P", n)));
        names.push_back(Port("P", n));
    }
    Search(devices);
    // The 16 names left fill every slot, so no padding with SlotsOf is needed.
    names.pop_back();
    EXPECT_EQ(Slots(), names);
    EXPECT_TRUE(unit_COMM::CommName[0].empty()) << "slot 0 is not a slot";
}

TEST_F(PortSearch, ANoDeviceSetLeavesTheTableAsItWas) {
    unit_COMM::CommName[1] = u"kept";
    // The second argument makes getting the device set fail. The list still holds a matching port,
    // so a search that carried on regardless would replace "kept" in slot 1.
    platform::SetDeviceListOverride({Device(TDeviceProperty::FriendlyName, Port("A", 1))}, true);
    unit_COMM::CommPortSearch();
    EXPECT_EQ(unit_COMM::CommName[1], u"kept");
}

TEST_F(PortSearch, ALongNameIsReadWholeThroughALargerBuffer) {
    // Longer than the buffer a read starts with, so the first attempt cannot hold it. With the
    // marker "(/dev/" the name has 300 + 1 + 6 + 5 + 1 = 313 characters.
    const std::string longName = Port(std::string(300, 'x'), 1);
    Search({Device(TDeviceProperty::FriendlyName, longName)});
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[1]), longName);

    // The property read itself: the buffer is replaced and Length set to the size asked for.
    platform::SetDeviceListOverride({Device(TDeviceProperty::FriendlyName, longName)});
    const platform::DeviceInfoSet set = platform::GetClassDevs();
    platform::DeviceInfoData data;
    ASSERT_TRUE(platform::EnumDeviceInfo(set, 0, data));
    // The buffer has one byte more than the length passed in, so a zero remains behind the text
    // even when the text fills the whole length.
    std::vector<uint8_t> buffer(unit_COMM::Comm_bMax + 1, 0);
    uint32_t length = unit_COMM::Comm_bMax;
    EXPECT_TRUE(unit_COMM::GetRegistryProperty(set, data, TDeviceProperty::FriendlyName, buffer, length));
    // The length counts the terminating zero and the new buffer again has one spare byte: 313
    // characters give a length of 314 and a buffer of 315.
    EXPECT_EQ(length, longName.size() + 1);
    EXPECT_EQ(buffer.size(), longName.size() + 2);
    // The string is read up to the first zero byte, so this checks the terminator together with
    // the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), longName);
    // A property the device does not have reads as empty.
    std::vector<uint8_t> empty(unit_COMM::Comm_bMax + 1, 0);
    // The call above changed length, which is both input and output, so it is set back before the
    // next read.
    length = unit_COMM::Comm_bMax;
    EXPECT_FALSE(unit_COMM::GetRegistryProperty(set, data, TDeviceProperty::Class, empty, length));
    // This set was opened by the test itself, so the test must destroy it, or the check in
    // TearDown fails.
    platform::DestroyDeviceInfoList(set);
}

TEST_F(PortSearch, TheDeviceSetIsDestroyedWhenAnErrorPassesThrough) {
    TDeviceRecord failing;
    failing.Throws = true;
    // The good device comes first, so the error strikes in the middle of the enumeration, with the
    // set open and a name already found.
    platform::SetDeviceListOverride({Device(TDeviceProperty::FriendlyName, Port("A", 1)), failing});
    // The error has to reach the caller; destroying the set must not swallow it.
    EXPECT_THROW(unit_COMM::CommPortSearch(), std::runtime_error);
    EXPECT_EQ(platform::DeviceRecordSetsOpen(), 0u);
}

TEST(PortPath, TheChosenNameGivesThePort) {
    // The marker is passed in, so the rules of both systems are tested on either one. An empty
    // Path means the name holds no port. "Port (COM07)" shows that the digits are read as a number
    // and written anew, giving COM7.
    struct TCase {
        const char* Name;
        const char16_t* PortName;
        const char16_t* Marker;
        const char16_t* Path;
    } cases[] = {
        {"COM7", u"Communications Port (COM7)", u"(COM", u"\\\\.\\COM7"},
        {"COM12", u"USB Serial Port (COM12)", u"(COM", u"\\\\.\\COM12"},
        {"all digits: COM123 is port 123", u"USB Serial Port (COM123)", u"(COM", u"\\\\.\\COM123"},
        {"COM256", u"USB Serial Port (COM256)", u"(COM", u"\\\\.\\COM256"},
        {"leading zero dropped", u"Port (COM07)", u"(COM", u"\\\\.\\COM7"},
        {"no digits", u"Port (COMx)", u"(COM", u""},
        {"no marker", u"Not Comm", u"(COM", u""},
        {"a port given by its own name", u"COM7", u"(COM", u"\\\\.\\COM7"},
        {"COM and no digits", u"COMx", u"(COM", u""},
        {"Linux path in the parentheses", u"FT232R USB UART (/dev/ttyUSB0)", u"(/dev/", u"/dev/ttyUSB0"},
        {"pseudo-terminal", u"Test (/dev/pts/3)", u"(/dev/", u"/dev/pts/3"},
        {"first marker wins", u"A (/dev/ttyS1) (/dev/ttyS2)", u"(/dev/", u"/dev/ttyS1"},
        {"unclosed parenthesis", u"Broken (/dev/ttyS1", u"(/dev/", u""},
        {"nothing after /dev/", u"Broken (/dev/)", u"(/dev/", u""},
        {"a path is its own port", u"/tmp/ttyV0", u"(/dev/", u"/tmp/ttyV0"},
        {"a device path is its own port", u"/dev/ttyUSB0", u"(/dev/", u"/dev/ttyUSB0"},
        {"a bare name is no path", u"ttyV0", u"(/dev/", u""},
        // A port as typed at the command line, not from the list.
        {"typed COM3", u"COM3", u"(COM", u"\\\\.\\COM3"},
        {"typed in small letters", u"com3", u"(COM", u"\\\\.\\COM3"},
        {"typed in mixed case", u"Com12", u"(COM", u"\\\\.\\COM12"},
        {"typed as a device path", u"\\\\.\\COM3", u"(COM", u"\\\\.\\COM3"},
        {"device path in small letters", u"\\\\.\\com10", u"(COM", u"\\\\.\\COM10"},
        {"typed without a number", u"COM", u"(COM", u""},
        {"typed with more after the number", u"COM3x", u"(COM", u""},
        {"typed with a colon", u"COM3:", u"(COM", u""},
        {"other text", u"LPT1", u"(COM", u""},
        {"typed COM3 on Linux", u"COM3", u"(/dev/", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_COMM::CommPortPathOf(c.PortName, c.Marker), std::u16string(c.Path))
            << c.Name << ": " << unit_File::TextToUtf8(c.PortName);
}

// What messages and the window's title call the port: its device as the
// operator writes it, or the name as given when it holds no port, never an
// empty name. Rows with a marker hold on that OS only.
TEST(PortPath, MessagesNameThePortAsTheOperatorKnowsIt) {
    struct TCase {
        const char* Name;
        const char16_t* Marker;  // nullptr: every OS
        const char16_t* PortName;
        const char16_t* Shown;
    } cases[] = {
        {"a network port as given", nullptr, u"tcp://127.0.0.1:7000", u"tcp://127.0.0.1:7000"},
        {"a name that holds no port, as given", nullptr, u"Not a port", u"Not a port"},
        {"nothing chosen", nullptr, u"", u""},
        {"listed Windows port", u"(COM", u"USB Serial Port (COM12)", u"COM12"},
        {"Windows device path", u"(COM", u"\\\\.\\COM3", u"COM3"},
        {"typed in small letters", u"(COM", u"com3", u"COM3"},
        {"listed Linux port", u"(/dev/", u"FT232R USB UART (/dev/ttyUSB0)", u"/dev/ttyUSB0"},
        {"a device path", u"(/dev/", u"/dev/pts/3", u"/dev/pts/3"},
        {"a Windows device path on Linux is no port", u"(/dev/", u"\\\\.\\COM3", u"\\\\.\\COM3"},
    };
    for (const auto& c : cases) {
        // PortShownName takes no marker and follows the running system, so rows meant for the
        // other one are skipped.
        if (c.Marker && unit_COMM::CommPortMarker() != c.Marker) continue;
        // Both sides are compared as UTF-8 so that a failure prints readable text.
        EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::PortShownName(c.PortName)), unit_File::TextToUtf8(c.Shown))
            << c.Name << ": " << unit_File::TextToUtf8(c.PortName);
    }
}

}  // namespace
