// The port list is searched again each time the Comm panel opens: an adapter
// plugged in since is offered, one pulled out is not, and the port the operator
// chose stays chosen while it is present.
#include "unit_COMM.h"
#include "window_fixture.h"

namespace {

// The tests swap the system's device list for one of their own through SetDeviceListOverride, open
// the Comm panel and compare the port box with what the new list holds. Devices turns port names
// into the records that call takes. An override shows in the box only after the next opening, so
// each test sets it first and then opens the panel. "Not Comm" closes every expected list.
std::vector<platform::TDeviceRecord> Devices(const std::vector<std::string>& names) {
    std::vector<platform::TDeviceRecord> devices;
    for (const std::string& name : names) devices.push_back(SerialDevice(name));
    return devices;
}

const std::string A = OsPortName("Adapter A", "ttyUSB0", 3);
const std::string B = OsPortName("Adapter B", "ttyUSB1", 4);
const std::string C = OsPortName("Adapter C", "ttyACM0", 12);
QString Q(const std::string& name) { return QString::fromStdString(name); }

}  // namespace

class PortListTest : public WindowTest {
protected:
    // The two ports the form starts with. Inside the class this name hides the function above, so
    // calls to that one need the leading ::.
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
        QString Chosen;  // picked by the operator before the change; empty: never picked
        std::vector<std::string> After;
        QStringList Items;
        QString Selected;
    } cases[] = {
        {"never chosen: the first port found is selected", "", {C, A}, {Q(C), Q(A), "Not Comm"}, Q(C)},
        {"a chosen port still present stays chosen in its new place", Q(B), {C, B}, {Q(C), Q(B), "Not Comm"}, Q(B)},
        {"a chosen port pulled out leaves the first selected", Q(B), {A}, {Q(A), "Not Comm"}, Q(A)},
        {"Not Comm chosen stays chosen", "Not Comm", {C}, {Q(C), "Not Comm"}, "Not Comm"},
        {"every port pulled out: only Not Comm, and no name of the earlier search", "", {}, {"Not Comm"}, "Not Comm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts over with A and B: the list is replaced before InitUnitCOMM searches,
        // and the form is built after that, so no choice carries over from the case before.
        platform::SetDeviceListOverride(::Devices({A, B}));
        form.reset();
        unit_COMM::InitUnitCOMM();
        Create();
        ASSERT_EQ(Items(), QStringList({Q(A), Q(B), "Not Comm"}));
        if (!c.Chosen.isEmpty()) {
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
    Choose(Ports(), Q(B));
    CloseComm();
    platform::SetDeviceListOverride(::Devices({A}));
    // This opening, with B absent, is what drops the choice. Without it B would count as a chosen
    // port still present and be selected below.
    OpenComm();
    CloseComm();
    // The same name again may be another device: the operator chooses anew.
    platform::SetDeviceListOverride(::Devices({A, B}));
    OpenComm();
    EXPECT_EQ(Ports()->currentText(), Q(A));
}

TEST_F(PortListTest, TheSearchStartsFromEmptySlots) {
    platform::SetDeviceListOverride(::Devices({C}));
    OpenComm();
    EXPECT_EQ(Ports()->currentText(), Q(C));
    EXPECT_EQ(unit_File::TextToUtf8(unit_COMM::CommName[1]), C);
    // The first search filled slots 1 and 2 with A and B. C overwrites slot 1, so slot 2 must be
    // cleared or B would linger there.
    EXPECT_EQ(unit_COMM::CommName[2], u"") << "a slot of the earlier search was kept";
}
