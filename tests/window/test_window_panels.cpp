// The File and Comm panels: opening and closing, Read and Write (a failed Write
// and a missing file included), the saved-schedule list and the name filter,
// the send style and the station digits.
#include <filesystem>

#include "window_fixture.h"

// Each test works through the form's buttons and then checks the panels, the name label, the table
// and the files in the test's own directory. Opening either panel disables pnl_Setup and with it
// the grid and the two opening buttons. A Read or Write that goes through closes the File panel
// and enables pnl_Setup again, as does a click on a panel's background. A refused name or a failed
// Write leaves the panel open and the label and schedule as they were, so another name can follow.
class PanelTest : public WindowTest {
protected:
    QComboBox* NameBox() { return Get<QComboBox>("cmb_File"); }
    // A failed ASSERT leaves just this helper; the calling test runs on with the panel closed.
    void OpenFilePanel() {
        Click(Button("btn_File"));
        ASSERT_TRUE(Panel("pnl_File")->isVisible());
    }
    // Sends real key presses, so the box's character filter sees them; setEditText puts text in
    // without any key event. An empty name just leaves the box cleared.
    void TypeName(const QString& name) {
        NameBox()->setFocus();
        NameBox()->clearEditText();
        QTest::keyClicks(NameBox(), name);
    }
    QStringList NameItems() {
        QStringList items;
        for (int ii = 0; ii < NameBox()->count(); ++ii) items << NameBox()->itemText(ii);
        return items;
    }
    // Entry 12 lies below the rows shown at the top position, so tests can also check the part of
    // the table that is off screen. Each type is counted by itself: the PC and the CO both get
    // number 001.
    void SetUpSchedule() {
        SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
        SetEntry(2, u"SPC");
        SetEntry(12, u"CO", u"23", u"59", u"59", u"99");
        unit_File::RenumberPrg();
    }
};

TEST_F(PanelTest, FilePanelBlocksTheGridUntilItsBackgroundIsClicked) {
    OpenFilePanel();
    EXPECT_FALSE(Panel("pnl_Setup")->isEnabled());
    Click(pnlHH[1]);
    Click(pnlNum[1]);
    Click(Button("btn_Comm"));
    Click(Button("btn_File"));
    EXPECT_EQ(SelectNum, 0) << "a cell click reached the grid";
    EXPECT_FALSE(Panel("pnl_Comm")->isVisible());
    // A click on a control inside the panel is no background click.
    Click(NameBox());
    EXPECT_TRUE(Panel("pnl_File")->isVisible());
    // The point has to miss the controls on the panel, because a click on one of them does not
    // close it.
    QTest::mouseClick(Panel("pnl_File"), Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
    Click(pnlNum[1]);
    EXPECT_EQ(SelectNum, 1);
}

TEST_F(PanelTest, WriteSavesListsAndShowsTheName) {
    SetUpSchedule();
    OpenFilePanel();
    TypeName("Plan");
    Click(Button("btn_Write"));
    // The first line is 18 characters plus CR and LF, 20 bytes; the last two of the 22 show that
    // the SPC entry follows directly.
    EXPECT_EQ(FileBytes("Plan.DOV").substr(0, 22), "PC,001,08,30,15,25\r\nSP");
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Plan");
    // After saving, the name moves to the label and the box is emptied, while the new file appears
    // in the list without its extension.
    EXPECT_EQ(NameBox()->currentText(), "");
    EXPECT_EQ(NameItems(), QStringList{"Plan"});
    EXPECT_EQ(Get<QListWidget>("flbox_Event")->count(), 1);
}

// An empty name is no error: the panel closes without saving. The label is set to "Old" first so
// that its clearing can be seen.
TEST_F(PanelTest, WriteWithAnEmptyNameSavesNothing) {
    Get<TLabel>("lb_File")->setText("Old");
    OpenFilePanel();
    TypeName("");
    Click(Button("btn_Write"));
    EXPECT_TRUE(ScheduleFileNames(unit_File::App.Path).empty());
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "");
}

TEST_F(PanelTest, FailedWriteIsShownAndKeepsThePanelOpen) {
    std::filesystem::create_directory(dir / "Bad.DOV");  // no file can take its place, not even for root
    // A real schedule fills the list before the failure, so the check further down can tell that
    // the list was left alone. The directory Bad.DOV is not offered, although its name fits.
    PutFile("Other.DOV", "");
    form->FormActivate();
    Get<TLabel>("lb_File")->setText("Before");
    OpenFilePanel();
    TypeName("Bad");
    TBoxWatcher boxes;
    int okHeight = 0;
    // The height is taken while the message box is open, as its button can no longer be asked once
    // the click on Write has returned.
    boxes.OnBox = [&](QMessageBox* box) { okHeight = box->button(QMessageBox::Ok)->minimumHeight(); };
    Click(Button("btn_Write"));
    EXPECT_EQ(okHeight, 49) << "the box's button is sized for a finger";
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(boxes.Texts[0].contains("Bad.DOV")) << boxes.Texts[0].toStdString();
    EXPECT_TRUE(boxes.Texts[0].endsWith('.'));
    EXPECT_TRUE(Panel("pnl_File")->isVisible());
    EXPECT_FALSE(Panel("pnl_Setup")->isEnabled());
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Before");
    EXPECT_EQ(NameBox()->currentText(), "Bad") << "the operator can correct the name";
    EXPECT_EQ(NameItems(), QStringList{"Other"});
    // The program goes on: another name saves.
    TypeName("Good");
    Click(Button("btn_Write"));
    // The same watcher is still counting, so a total of 1 means that the second Write showed no
    // message.
    EXPECT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Good");
    EXPECT_EQ(NameItems(), (QStringList{"Good", "Other"}));
}

TEST_F(PanelTest, PastedNameThatLeavesTheDirectoryIsRefused) {
    OpenFilePanel();
    // Typing would lose the slash to the box's filter, so the text is set directly, as a paste
    // would. Joined unchecked to the directory, "../Escape" would end up in its parent, which is
    // where the test looks for the file.
    NameBox()->setEditText("../Escape");
    TBoxWatcher boxes;
    Click(Button("btn_Write"));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "Escape.DOV"));
    EXPECT_TRUE(Panel("pnl_File")->isVisible());
}

// A name that can be no schedule file's, typed for Read or Write: a message that
// says why, nothing opened, the panel open for another name and the schedule
// as it was.
TEST_F(PanelTest, NamesThatAreNoFilesAreRefusedWithTheReason) {
    // The device cases cover a plain name, one in lower case with an extension and one in mixed
    // case; the message names the device in capitals without the extension. The long name has 252
    // characters, and ".DOV" makes it 256, one more than the usual limit of 255 for a file name.
    const struct {
        const char* Name;
        QString Typed;
        const char* Says;
    } cases[] = {
        {"a serial port on Windows", "COM1", "on Windows COM1 is a device (a serial port)"},
        {"a device in lower case with an extension", "aux.old", "on Windows AUX is a device"},
        {"the null device", "Nul", "on Windows NUL is a device (the null device)"},
        {"a name too long for a file name", QString(252, 'x'), "the name is 252 characters long"},
    };
    SetUpSchedule();
    form->COPCNum();
    // Both buttons run through the same four names, because Read must refuse them before it
    // empties the table and Write before it creates a file.
    for (const char* button : {"btn_Read", "btn_Write"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(button) + ": " + c.Name);
            Get<TLabel>("lb_File")->setText("Before");
            OpenFilePanel();
            NameBox()->setEditText(c.Typed);
            // A new watcher for each round keeps the count of one message from including earlier
            // rounds.
            TBoxWatcher boxes;
            Click(Button(button));
            ASSERT_EQ(boxes.Texts.size(), 1u);
            EXPECT_TRUE(boxes.Texts[0].contains(c.Says)) << boxes.Texts[0].toStdString();
            // The std::string makes this a comparison of the text; two char pointers would be
            // compared by address.
            EXPECT_TRUE(boxes.Texts[0].startsWith(button == std::string("btn_Read") ? "Cannot read the schedule '"
                                                                                     : "Cannot save the schedule '"))
                << boxes.Texts[0].toStdString();
            EXPECT_TRUE(boxes.Texts[0].endsWith("Choose another name.")) << boxes.Texts[0].toStdString();
            EXPECT_TRUE(Panel("pnl_File")->isVisible());
            EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Before");
            EXPECT_EQ(unit_File::Prg[12].PCType, u"CO") << "the schedule was emptied";
            EXPECT_EQ(Column(pnlType)[0], "PC");
            // A refusal leaves the panel open and btn_File disabled, so the panel must be closed
            // here or the next round could not open it.
            QTest::mouseClick(Panel("pnl_File"), Qt::LeftButton, {}, QPoint(400, 130));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a file was made";
}

// The numbers in the file are blank and have to come from renumbering: PC 001, CO 001, PC 002. The
// grid is scrolled down beforehand, so that its return to the top is a real change.
TEST_F(PanelTest, ReadLoadsGoesToTheTopAndRenumbers) {
    PutFile("Day.DOV", "PC,,07,00,00,00\r\nCO,,08,00,00,00\r\nPC,,09,00,00,00\r\n");
    // Activation fills the name box from the directory; without it findText would return -1 and no
    // name would be selected.
    form->FormActivate();
    Get<QScrollBar>("sb_Prg")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    OpenFilePanel();
    NameBox()->setCurrentIndex(NameBox()->findText("Day"));
    Click(Button("btn_Read"));
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Day");
    EXPECT_EQ(Get<QScrollBar>("sb_Prg")->value(), 1);
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    EXPECT_EQ(Column(pnlHH)[2], "09");
    EXPECT_EQ(Column(pnlPCNum)[2], "002") << "renumbered after loading";
    EXPECT_EQ(unit_File::Prg[3].PCNum, u"002");
}

TEST_F(PanelTest, ReadOfAMissingFileEmptiesTheGridSilently) {
    SetUpSchedule();
    form->COPCNum();
    OpenFilePanel();
    TypeName("Nowhere");
    TBoxWatcher boxes;
    Click(Button("btn_Read"));
    // Lets the event loop run for a moment, so that a message box opened with a delay would be
    // caught too.
    QTest::qWait(20);
    EXPECT_TRUE(boxes.Texts.empty());
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "Nowhere");
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    // These are GridRows default QStrings, which compare equal to empty cell texts. A missing file
    // thus empties the table, unlike a refused name, which leaves it alone.
    EXPECT_EQ(Column(pnlType), std::vector<QString>(GridRows));
    EXPECT_EQ(unit_File::Prg[12], unit_File::TProgram{});
}

// With no name nothing is loaded, but the rest of Read still happens: the label is cleared, the
// bar returns from the bottom to 1, and the kept entries are renumbered and redrawn.
TEST_F(PanelTest, ReadWithAnEmptyNameKeepsTheSchedule) {
    SetUpSchedule();
    unit_File::Prg[12].PCNum = u"";  // renumbering gives it back
    Get<TLabel>("lb_File")->setText("Old");
    Get<QScrollBar>("sb_Prg")->triggerAction(QAbstractSlider::SliderToMaximum);
    OpenFilePanel();
    TypeName("");
    Click(Button("btn_Read"));
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "");
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    EXPECT_EQ(Column(pnlType)[0], "PC");
    EXPECT_EQ(unit_File::Prg[12].PCNum, u"001");
}

TEST_F(PanelTest, NameBoxRefusesTheCharactersNoFileNameTakes) {
    OpenFilePanel();
    TypeName("P/l\\a:n*?\"<>|s");
    EXPECT_EQ(NameBox()->currentText(), "Plans");
    // Typing into the line edit itself is filtered the same way.
    NameBox()->clearEditText();
    QTest::keyClicks(NameBox()->lineEdit(), "a|b");
    EXPECT_EQ(NameBox()->currentText(), "ab");
}

TEST(ScheduleFileListing, PlainVisibleDovFilesSortedIgnoringCase) {
    // Letter case of the extension: test_window_listing_posix / _win32.
    const std::vector<std::u16string> expected = {u"Alpha.DOV", u"alpha2.DOV", u"beta.DOV", u"Gamma.DOV"};
    // Sorting by character code would put Gamma before alpha2, since capitals come first. The
    // hidden file and the .txt file have to drop out.
    EXPECT_EQ(ScheduleListingOf({"beta.DOV", "Alpha.DOV", "alpha2.DOV", ".Hidden.DOV", "Note.txt", "Gamma.DOV"}),
              expected);
}

TEST_F(PanelTest, ActivationRefreshesTheNameBoxOnlyWhenSchedulesExist) {
    form->FormActivate();
    EXPECT_EQ(NameBox()->currentText(), "cmb_File") << "no schedule file: the box keeps its text";
    EXPECT_EQ(NameBox()->count(), 0);
    // Empty files are enough, as the list goes by name and not by content. With schedules present
    // the box is refilled and its text cleared.
    PutFile("b.DOV", "");
    PutFile("A.DOV", "");
    form->FormActivate();
    EXPECT_EQ(NameItems(), (QStringList{"A", "b"}));
    EXPECT_EQ(NameBox()->currentText(), "");
}

TEST_F(PanelTest, CommPanelOpensAndItsBackgroundClosesIt) {
    Click(Button("btn_Comm"));
    EXPECT_TRUE(Panel("pnl_Comm")->isVisible());
    EXPECT_FALSE(Panel("pnl_Setup")->isEnabled());
    Click(Button("btn_File"));
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    QTest::mouseClick(Panel("pnl_Comm"), Qt::LeftButton, {}, QPoint(500, 130));
    EXPECT_FALSE(Panel("pnl_Comm")->isVisible());
    EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
    // Closing the Comm panel has to leave the stop flag set.
    EXPECT_TRUE(unit_Transfer::SendStop);
}

TEST_F(PanelTest, SendStyleSwitchesAndResetsTheDigits) {
    Click(Button("btn_Comm"));
    Click(pnlSNum[2]);
    EXPECT_EQ(Editor("cmb_SNum")->pos(), QPoint(16, 257)) << "a disabled digit moved the selector";
    EXPECT_EQ(SelectSNum, 0);
    Click(Button("btn_SendStyle"));
    EXPECT_EQ(Button("btn_SendStyle")->text(), "One");
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(pnlSNum[slot]->text(), "0");
        EXPECT_TRUE(pnlSNum[slot]->isEnabled());
    }
    // The 7 must not survive the way from "One" to "All" and back: each switch writes all four
    // digits anew, F and disabled for "All", 0 and enabled for "One".
    pnlSNum[3]->setText("7");
    Click(Button("btn_SendStyle"));
    Click(Button("btn_SendStyle"));
    EXPECT_EQ(Button("btn_SendStyle")->text(), "One");
    EXPECT_EQ(pnlSNum[3]->text(), "0");
    Click(Button("btn_SendStyle"));
    EXPECT_EQ(Button("btn_SendStyle")->text(), "All");
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(pnlSNum[slot]->text(), "F");
        EXPECT_FALSE(pnlSNum[slot]->isEnabled());
    }
}

TEST_F(PanelTest, StationDigitIsChosenOverItsPanel) {
    Click(Button("btn_Comm"));
    Click(Button("btn_SendStyle"));
    // The caption is set on the panel directly, so the "5" found in the selector must have been
    // taken from the panel when it opened.
    pnlSNum[3]->setText("5");
    Click(pnlSNum[3]);
    TComboBox* selector = Editor("cmb_SNum");
    EXPECT_EQ(SelectSNum, 3);
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->geometry(), pnlSNum[3]->geometry());
    EXPECT_EQ(selector->currentText(), "5");
    Choose(selector, "A");
    EXPECT_FALSE(selector->isVisible());
    EXPECT_EQ(pnlSNum[3]->text(), "A");
    EXPECT_EQ(pnlSNum[1]->text(), "0");
    EXPECT_EQ(pnlSNum[2]->text(), "0");
    EXPECT_EQ(pnlSNum[4]->text(), "0");
    // Closing the list without a choice leaves the digit.
    Click(pnlSNum[1]);
    Click(selector);
    QTest::keyClick(selector->view(), Qt::Key_Escape);
    EXPECT_FALSE(selector->isVisible());
    EXPECT_EQ(pnlSNum[1]->text(), "0");
    // A selector left open stays over its digit through closing the panel.
    Click(pnlSNum[4]);
    QTest::mouseClick(Panel("pnl_Comm"), Qt::LeftButton, {}, QPoint(500, 130));
    Click(Button("btn_Comm"));
    // Closing the panel hides the selector along with it but does not close it, so it reappears
    // with the panel.
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->pos(), pnlSNum[4]->pos());
}

// Slots run from 1 to 4 and SelectSNum starts at 0, meaning none. The choice must be dropped, and
// the four digits keep the F of the "All" style.
TEST_F(PanelTest, DigitChoiceBeforeAnyDigitClickDoesNothing) {
    Click(Button("btn_Comm"));
    Editor("cmb_SNum")->setFocus();
    QTest::keyClick(Editor("cmb_SNum"), Qt::Key_Down);
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(pnlSNum[slot]->text(), "F");
}
