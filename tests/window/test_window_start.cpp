// The window after FormCreate: places, captions, lists, fonts, colours, the
// ports offered, the pictures, and quitting (a failing creation: test_window_start_posix).
#include <QFontInfo>
#include <QImage>

#include "unit_COMM.h"
#include "window_fixture.h"

// Holds the freshly created window to the exact pixel places, captions, lists, fonts and colours
// of its layout. The figures are those of a 1920 x 1080 screen, where the layout is drawn at
// factor 1, so they fail on a screen that scales it. Most cases only read the state that creation
// left behind. The twelve-port case supplies its own devices, the picture case needs no window at
// all, and the last one runs the message loop to see it end.
TEST_F(WindowTest, WindowIsFramelessMaximisedAndCaptioned) {
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->windowTitle(), "frm_VAZEZ");
    EXPECT_EQ(unit_File::App.ScreenW, 1920);
    EXPECT_EQ(unit_File::App.ScreenH, 1080);
    EXPECT_EQ(Get<QLabel>("lb_Version")->text(), "Version: 1.0.0.0");
    EXPECT_EQ(Get<QWidget>("pnl_Top")->geometry(), QRect(0, 0, 1920, 73));
    EXPECT_EQ(Get<QWidget>("pnl_Workarea")->geometry().top(), 73);
}

TEST_F(WindowTest, PanelsArePlacedCentredAndTheTwoPopUpsHidden) {
    // (1920 - 729) div 2 = 595; (697 - 145) div 2 = 276.
    EXPECT_EQ(Panel("pnl_Setup")->geometry(), QRect(595, 8, 729, 697));
    EXPECT_EQ(Panel("pnl_File")->geometry(), QRect(595, 276, 729, 145));
    // The top is 276 here too: it comes from the File panel's height of 145, not from this panel's
    // 161, which would give (697 - 161) div 2 = 268.
    EXPECT_EQ(Panel("pnl_Comm")->geometry(), QRect(595, 276, 729, 161));
    EXPECT_TRUE(Panel("pnl_Setup")->isVisible());
    // Opening either pop-up disables the setup panel, so enabled here belongs with both being
    // hidden.
    EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_FALSE(Panel("pnl_Comm")->isVisible());
    EXPECT_FALSE(Get<QListWidget>("flbox_Event")->isVisible());
}

TEST_F(WindowTest, GridShowsEntriesOneToTenEmpty) {
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    for (TPanel* const* table : {pnlType, pnlPCNum, pnlHH, pnlMM, pnlSS, pnlms})
        for (int r = 1; r <= GridRows; ++r) EXPECT_EQ(table[r]->text(), "") << table[r]->objectName().toStdString();
    // Entries count from 1, so 0 means that none is selected.
    EXPECT_EQ(SelectNum, 0);
    EXPECT_EQ(pnlNum[10], Panel("pnl_Num10"));
    // Rows are 56 px apart from a first top of 80: row 10 is at 80 + 9 * 56 = 584, and row 3 below
    // at 80 + 2 * 56 = 192.
    EXPECT_EQ(pnlms[10]->geometry(), QRect(584, 584, 81, 48));
    EXPECT_EQ(pnlPCNum[3]->geometry(), QRect(248, 192, 65, 48));
    QScrollBar* bar = Get<QScrollBar>("sb_Prg");
    EXPECT_EQ(bar->geometry(), QRect(672, 80, 41, 550));
    EXPECT_EQ(bar->minimum(), 1);
    // The bar's value is the entry shown in the first row. At 246 the ten rows show 246 to 255, so
    // the last entry is in the bottom row.
    EXPECT_EQ(bar->maximum(), 246);
    EXPECT_EQ(bar->singleStep(), 1);
    // One less than the ten rows, so a page step keeps one row of the old page in view.
    EXPECT_EQ(bar->pageStep(), 9);
    EXPECT_EQ(bar->value(), 1);
}

TEST_F(WindowTest, EditorsRestOutOfSightWithTheirLists) {
    struct {
        const char* Name;
        int Left, Width, Count;
        QString First, Last;
        int Selected;
    } const editors[] = {
        {"cmb_Sub", 16, 137, 2, "Ins", "Del", 0},  {"cmb_Type", 104, 137, 4, "", "CO", -1},
        {"cmb_HH", 320, 81, 24, "00", "23", 0},    {"cmb_MM", 408, 81, 60, "00", "59", 0},
        {"cmb_SS", 496, 81, 60, "00", "59", 0},    {"cmb_ms", 584, 81, 100, "00", "99", 0},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.Name);
        TComboBox* editor = Editor(e.Name);
        EXPECT_EQ(editor->geometry(), QRect(e.Left, 712, e.Width, 48));
        EXPECT_FALSE(editor->isEditable());
        // Qt counts a widget as visible even when its parent clips it away entirely. The editors
        // rest at 712, under the 697-high panel, so only the region check below tells that nothing
        // of them is drawn.
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(editor->visibleRegion().intersects(QRect(0, 0, 729, 697)))
            << "the resting editor shows inside the setup panel";
        EXPECT_EQ(editor->count(), e.Count);
        EXPECT_EQ(editor->itemText(0), e.First);
        EXPECT_EQ(editor->itemText(e.Count - 1), e.Last);
        // -1 is Qt's "no item chosen": the type list starts without a choice, though its first
        // item is blank, while the other lists start on their first item.
        EXPECT_EQ(editor->currentIndex(), e.Selected);
    }
    EXPECT_EQ(Editor("cmb_Type")->itemText(2), "SPC");
}

TEST_F(WindowTest, CommPanelStartsInTheBroadcastStyle) {
    EXPECT_EQ(Button("btn_SendStyle")->text(), "All");
    // Indexed by slot, so place 0 is a filler. Slot 1 is the rightmost cell and each next one lies
    // 64 px, one cell width, further left: 288, 224, 160, 96.
    const int lefts[] = {0, 288, 224, 160, 96};
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(pnlSNum[slot], nullptr);
        EXPECT_EQ(pnlSNum[slot]->objectName(), QString("pnl_SNum%1").arg(slot, 2, 10, QChar('0')));
        EXPECT_EQ(pnlSNum[slot]->geometry(), QRect(lefts[slot], 96, 64, 48));
        EXPECT_EQ(pnlSNum[slot]->text(), "F");
        // The digits are fixed in the "All" style; switching to "One" enables them.
        EXPECT_FALSE(pnlSNum[slot]->isEnabled());
    }
    // The array is longer than the four cells: code that walks it must stop at slot 4 or check for
    // null.
    EXPECT_EQ(pnlSNum[5], nullptr);
    EXPECT_EQ(pnlSNum[6], nullptr);
    TComboBox* digits = Editor("cmb_SNum");
    EXPECT_EQ(digits->count(), 16);
    // An item's index is the value of its hexadecimal digit, so 10 gives "A".
    EXPECT_EQ(digits->itemText(9), "9");
    EXPECT_EQ(digits->itemText(10), "A");
    EXPECT_EQ(digits->itemText(15), "F");
    EXPECT_EQ(digits->currentIndex(), 0);
    // Below the 161-high panel: never seen.
    EXPECT_EQ(digits->geometry(), QRect(16, 257, 64, 48));
    EXPECT_EQ(Button("btn_Recv")->geometry(), QRect(584, 264, 121, 49));
    QProgressBar* bar = Get<QProgressBar>("pbar_Send");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 15);
    EXPECT_EQ(bar->value(), 0);
    // The port settings are kept as text, the bit counts included.
    EXPECT_EQ(unit_COMM::CommBPS, u"115200");
    EXPECT_EQ(unit_COMM::CommParity, u"None");
    EXPECT_EQ(unit_COMM::CommDBit, u"8");
    EXPECT_EQ(unit_COMM::CommSBit, u"1");
}

TEST_F(WindowTest, NoPortGivesOnlyNotComm) {
    QComboBox* ports = Get<QComboBox>("cmb_Comm");
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->currentText(), "Not Comm");
}

// Supplies the ports through the fixture's hook, so the list already holds them after creation,
// without the Comm panel being opened.
class WindowTwelvePortsTest : public WindowTest {
protected:
    std::vector<platform::TDeviceRecord> Devices() override {
        std::vector<platform::TDeviceRecord> devices;
        for (int n = 0; n < 12; ++n) devices.push_back(SerialDevice(PortDeviceName(n)));
        return devices;
    }
};

TEST_F(WindowTwelvePortsTest, FirstNinePortsThenNotComm) {
    QComboBox* ports = Get<QComboBox>("cmb_Comm");
    // Of the twelve ports the last three are dropped: nine ports and the closing "Not Comm" make
    // ten items.
    ASSERT_EQ(ports->count(), 10);
    EXPECT_EQ(ports->itemText(0).toStdString(), PortDeviceName(0));
    EXPECT_EQ(ports->itemText(8).toStdString(), PortDeviceName(8));
    EXPECT_EQ(ports->itemText(9), "Not Comm");
    EXPECT_EQ(ports->currentIndex(), 0);
}

TEST_F(WindowTest, EveryFontIsTahomaAtItsPixelHeight) {
    struct {
        const char* Name;
        int Pixels;
    } const fonts[] = {
        {"frm_VAZEZ", 11}, {"lb_Title", 56},  {"lb_Version", 16}, {"lb_File", 27},  {"Label4", 27},
        {"Label3", 27},    {"pnl_Num01", 33}, {"pnl_ms10", 33},   {"cmb_Type", 33}, {"cmb_File", 33},
        {"btn_File", 33},  {"btn_Send", 33},  {"pnl_SNum04", 33}, {"cmb_SNum", 33}, {"btn_Recv", 33},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.Name);
        QWidget* control = QString(f.Name) == "frm_VAZEZ" ? form.get() : Get<QWidget>(f.Name);
        // Qt may put off applying the style to a widget until it is first shown, and some of these
        // are on a hidden panel, so their final font is forced here.
        control->ensurePolished();
        EXPECT_EQ(control->font().pixelSize(), f.Pixels);
        // QFontInfo reports the font really used; the control's own font would name the requested
        // family even if another had replaced it.
        EXPECT_EQ(QFontInfo(control->font()).family(), TApplication::TahomaFamily());
    }
}

TEST_F(WindowTest, LayoutColours) {
    struct {
        const char* Name;
        QColor Colour;  // invalid: none of its own
    } const colours[] = {
        {"pnl_Setup", QColor(166, 202, 240)}, {"pnl_File", QColor(192, 220, 192)},
        {"pnl_Comm", QColor(255, 0, 255)},    {"pnl_Num05", QColor(0, 255, 255)},
        {"pnl_PCNum05", QColor(255, 255, 0)}, {"pnl_Type05", QColor()},
        {"pnl_HH05", QColor()},               {"pnl_SNum01", QColor()},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.Name);
        TPanel* panel = Panel(c.Name);
        EXPECT_EQ(panel->autoFillBackground(), c.Colour.isValid());
        if (c.Colour.isValid()) {
            // Disabled too: the setup panel stays sky blue while a pop-up panel is open.
            EXPECT_EQ(panel->palette().color(QPalette::Active, QPalette::Window), c.Colour);
            EXPECT_EQ(panel->palette().color(QPalette::Disabled, QPalette::Window), c.Colour);
        }
        if (c.Colour.isValid() || QString(c.Name).startsWith("pnl_Type")) {
            EXPECT_EQ(panel->frameShape(), QFrame::Panel);
            EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        }
    }
    EXPECT_EQ(Get<QLabel>("lb_File")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // A cell without a colour of its own shows the setup panel's sky blue.
    const QImage cells = Panel("pnl_Setup")->grab().toImage();
    // Five pixels in from the corner is past the raised frame and clear of the centred text, so
    // the pixel is pure ground.
    EXPECT_EQ(cells.pixelColor(pnlType[1]->geometry().topLeft() + QPoint(5, 5)), QColor(166, 202, 240));
    EXPECT_EQ(cells.pixelColor(pnlNum[1]->geometry().topLeft() + QPoint(5, 5)), QColor(0, 255, 255));
}

TEST(WindowPictures, FortyByFortyWithAlpha) {
    for (const char* name : {":/pictures/img_Quit.png", ":/pictures/img_Exit.png"}) {
        SCOPED_TRACE(name);
        // Registers the compiled-in pictures, which a linker may otherwise leave out of a static
        // library. Repeating it for the second picture does no harm.
        Q_INIT_RESOURCE(VAZ_EZ);
        const QImage picture(name);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(40, 40));
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "transparent ground";
        EXPECT_EQ(picture.pixelColor(20, 3), QColor(Qt::white)) << "the white ring";
    }
}

TEST_F(WindowTest, QuitPictureSitsRightAndEndsTheMessageLoop) {
    TImage* quit = Get<TImage>("img_Quit");
    EXPECT_EQ(quit->geometry(), QRect(1920 - 65, 0, 65, 73));
    EXPECT_FALSE(Get<TImage>("img_Exit")->isVisible());
    // Queued, so the click comes once exec() is running; a quit asked for before that would have
    // no loop to end.
    QTimer::singleShot(0, [&] { Click(quit); });
    QTimer guard;  // a loop that did not end fails instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    // 0 is the code of an ordinary quit; the guard's 99 would show up here as a failure.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
