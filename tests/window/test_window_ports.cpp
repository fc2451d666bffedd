// The port list is searched again each time the Comm panel opens: an adapter
// plugged in since is offered, one pulled out is not, and the port the operator
// chose stays chosen while it is present.
#include "unit_COMM.h"
#include "window_fixture.h"

namespace {

std::vector<platform::TDeviceRecord> Devices(const std::vector<std::string>& names) {
    std::vector<platform::TDeviceRecord> devices;
    for (const std::string& name : names) devices.push_back(SerialDevice(name));
    return devices;
}

const std::string A = "Adapter A (/dev/ttyUSB0)";
const std::string B = "Adapter B (/dev/ttyUSB1)";
const std::string C = "Adapter C (/dev/ttyACM0)";

}  // namespace

class PortListTest : public WindowTest {
protected:
    std::vector<platform::TDeviceRecord> Devices() override { return ::Devices({A, B}); }
    QComboBox* Ports() { return Get<QComboBox>("cmb_Comm"); }
    QStringList Items() {
        QStringList items;
        for (int ii = 0; ii < Ports()->count(); ++ii) items << Ports()->itemText(ii);
        return items;
    }
    void OpenComm() {
        Click(Button("btn_Comm"));
        ASSERT_TRUE(Panel("pnl_Comm")->isVisible());
    }
    void CloseComm() {
        QTest::mouseClick(Panel("pnl_Comm"), Qt::LeftButton, {}, QPoint(500, 130));
        ASSERT_FALSE(Panel("pnl_Comm")->isVisible());
    }
};

TEST_F(PortListTest, EachOpeningOffersThePortsPresentThenAndKeepsTheChoice) {
    const struct {
        const char* Name;
        const char* Chosen;  // picked by the operator before the change; nullptr: never picked
        std::vector<std::string> After;
        QStringList Items;
        QString Selected;
    } cases[] = {
        {"never chosen: the first port found is selected", nullptr, {C, A}, {"Adapter C (/dev/ttyACM0)", "Adapter A (/dev/ttyUSB0)", "Not Comm"}, "Adapter C (/dev/ttyACM0)"},
        {"a chosen port still present stays chosen in its new place", "Adapter B (/dev/ttyUSB1)", {C, B}, {"Adapter C (/dev/ttyACM0)", "Adapter B (/dev/ttyUSB1)", "Not Comm"}, "Adapter B (/dev/ttyUSB1)"},
        {"a chosen port pulled out leaves the first selected", "Adapter B (/dev/ttyUSB1)", {A}, {"Adapter A (/dev/ttyUSB0)", "Not Comm"}, "Adapter A (/dev/ttyUSB0)"},
        {"Not Comm chosen stays chosen", "Not Comm", {C}, {"Adapter C (/dev/ttyACM0)", "Not Comm"}, "Not Comm"},
        {"every port pulled out: only Not Comm, and no name of the earlier search", nullptr, {}, {"Not Comm"}, "Not Comm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::SetDeviceListOverride(::Devices({A, B}));
        form.reset();
        InitUnitCOMM();
        Create();
        ASSERT_EQ(Items(), QStringList({"Adapter A (/dev/ttyUSB0)", "Adapter B (/dev/ttyUSB1)", "Not Comm"}));
        if (c.Chosen) {
            OpenComm();
            Choose(Ports(), c.Chosen);
            ASSERT_EQ(Ports()->currentText(), c.Chosen);
            CloseComm();
        }
        platform::SetDeviceListOverride(::Devices(c.After));
        EXPECT_EQ(Ports()->count(), 3) << "the list changed before the panel opened";
        OpenComm();
        EXPECT_EQ(Items(), c.Items);
        EXPECT_EQ(Ports()->currentText(), c.Selected);
        CloseComm();
    }
}

TEST_F(PortListTest, APortPluggedInAfterAChoiceGoneIsNotChosenByItsName) {
    OpenComm();
    Choose(Ports(), "Adapter B (/dev/ttyUSB1)");
    CloseComm();
    platform::SetDeviceListOverride(::Devices({A}));
    OpenComm();
    CloseComm();
    // The same name again may be another device: the operator chooses anew.
    platform::SetDeviceListOverride(::Devices({A, B}));
    OpenComm();
    EXPECT_EQ(Ports()->currentText(), "Adapter A (/dev/ttyUSB0)");
}

TEST_F(PortListTest, TheSearchStartsFromEmptySlots) {
    platform::SetDeviceListOverride(::Devices({C}));
    OpenComm();
    EXPECT_EQ(Ports()->currentText(), "Adapter C (/dev/ttyACM0)");
    EXPECT_EQ(CommName[1], u"Adapter C (/dev/ttyACM0)");
    EXPECT_EQ(CommName[2], u"") << "a slot of the earlier search was kept";
}
