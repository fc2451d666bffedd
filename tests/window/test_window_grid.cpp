// The schedule grid: the editors' places and guards, editing by type, time,
// insertion and deletion with renumbering and redraw, scrolling and clearing.
#include "window_fixture.h"

// The tests click cells, choose items and move the scroll bar, then compare the table
// unit_File::Prg with the cell panels and the editors. A cell click stores the grid row in
// SelectNum and may open an editor over the cell; a choice writes to the entry that row shows and
// hides the editor. Row r shows entry first + r - 1, where first is the bar's value. SetEntry
// changes the table without drawing it, so a test has to redraw or scroll before it looks at the
// cells.
class GridTest : public WindowTest {
protected:
    // Redraws the grid from Prg at the bar's position, as after a load.
    void Redraw() { form->COPCNum(); }
    QScrollBar* Bar() { return Get<QScrollBar>("sb_Prg"); }
    // The one editor shown over the grid, or nullptr.
    QString ShownEditor() {
        // Joins the names of the visible editors with commas in this fixed order. An empty result
        // means that none is open, and a second editor left open shows up as a mismatch.
        QString shown;
        for (const char* name : {"cmb_Sub", "cmb_Type", "cmb_HH", "cmb_MM", "cmb_SS", "cmb_ms"})
            if (Editor(name)->isVisible()) shown += (shown.isEmpty() ? "" : ",") + QString(name);
        return shown;
    }
};

// Before the first cell click all six editors are visible at their resting places and SelectNum is
// 0, meaning no row. The click on row 4 has to hide five of them and move the sixth onto the cell.
TEST_F(GridTest, FirstCellClickHidesTheRestingEditors) {
    Click(pnlPCNum[1]);  // opens nothing and is no cell click of the grid
    EXPECT_EQ(ShownEditor(), "cmb_Sub,cmb_Type,cmb_HH,cmb_MM,cmb_SS,cmb_ms");
    EXPECT_EQ(SelectNum, 0);
    Click(pnlType[4]);
    EXPECT_EQ(ShownEditor(), "cmb_Type");
    EXPECT_EQ(Editor("cmb_Type")->pos(), pnlType[4]->pos());
    EXPECT_EQ(SelectNum, 4);
}

TEST_F(GridTest, TimeEditorsOpenOnlyOnRowsWithATimedType) {
    // The last row shows that the type is compared without regard to letter case: "pc" opens the
    // time editors just as "PC" does. SPC is a type without a time and must keep them shut.
    struct {
        std::u16string Type;
        bool Opens;
    } const rows[] = {{u"", false}, {u"SPC", false}, {u"PC", true}, {u"CO", true}, {u"pc", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(unit_File::TextToUtf8(u"type '" + row.Type + u"'"));
        SetEntry(3, row.Type, u"07", u"08", u"09", u"10");
        Redraw();
        const struct {
            TPanel* const* Cells;
            const char* Editor;
        } columns[] = {{pnlHH, "cmb_HH"}, {pnlMM, "cmb_MM"}, {pnlSS, "cmb_SS"}, {pnlms, "cmb_ms"}};
        for (const auto& column : columns) {
            Click(pnlType[1]);  // an editor open elsewhere: the click must hide it
            Click(column.Cells[3]);
            // The row is selected even where the type lets no editor open; the guard holds back
            // the editor, not the selection.
            EXPECT_EQ(SelectNum, 3);
            EXPECT_EQ(ShownEditor(), row.Opens ? column.Editor : "");
            if (row.Opens) {
                EXPECT_EQ(Editor(column.Editor)->geometry(), column.Cells[3]->geometry()) << "covers the cell";
                EXPECT_EQ(Editor(column.Editor)->currentText(), column.Cells[3]->text());
            }
        }
    }
}

TEST_F(GridTest, EditorsOpenOnTheCaptionsItem) {
    SetEntry(1, u"");
    SetEntry(2, u"SPC");
    SetEntry(3, u"pc");
    SetEntry(4, u"PC");  // no hour: an entry from a file
    Redraw();
    TComboBox* type = Editor("cmb_Type");
    Click(pnlType[1]);
    EXPECT_EQ(type->currentIndex(), 0) << "the empty item";
    Click(pnlType[2]);
    EXPECT_EQ(type->currentText(), "SPC");
    Click(pnlType[3]);
    EXPECT_EQ(type->currentText(), "PC") << "the match ignores letter case";
    Click(pnlHH[4]);
    EXPECT_TRUE(Editor("cmb_HH")->isVisible());
    // Index -1 is Qt's value for no current item. The editor still opens, because the guard looks
    // at the type and not at whether the cell holds a time.
    EXPECT_EQ(Editor("cmb_HH")->currentIndex(), -1) << "no hour item is empty";
    // The number cell's editor always opens on "Ins", at the row's top.
    Editor("cmb_Sub")->setCurrentIndex(1);
    Click(pnlNum[6]);
    EXPECT_EQ(Editor("cmb_Sub")->currentText(), "Ins");
    // Position across, width and height are fixed for this editor; the row supplies just the y
    // coordinate, read here from another cell of row 6.
    EXPECT_EQ(Editor("cmb_Sub")->geometry(), QRect(16, pnlHH[6]->y(), 137, 48));
}

// Numbers follow the order of the entries, not the order of the choices. A PC in entry 2 gets 001;
// a PC then chosen in entry 1 takes 001 and pushes entry 2 to 002; emptying entry 1 gives 001 back
// to entry 2.
TEST_F(GridTest, TypeChoiceSetsTheEntryAndRenumbersAllRows) {
    Click(pnlType[2]);
    Choose(Editor("cmb_Type"), "PC");
    EXPECT_EQ(unit_File::Prg[2].PCType, u"PC");
    EXPECT_FALSE(Editor("cmb_Type")->isVisible());
    EXPECT_EQ(pnlType[2]->text(), "PC");
    EXPECT_EQ(pnlPCNum[2]->text(), "001");
    EXPECT_EQ(pnlHH[2]->text(), "00");
    Click(pnlType[1]);
    Choose(Editor("cmb_Type"), "PC");
    // The earlier entry takes number 1; row 2 is redrawn with its new number.
    EXPECT_EQ(Column(pnlPCNum)[0], "001");
    // Column counts rows from 0 while the panel arrays count from 1, so index 1 is row 2.
    EXPECT_EQ(Column(pnlPCNum)[1], "002");
    Click(pnlType[1]);
    Choose(Editor("cmb_Type"), "");
    // Choosing the empty type clears the whole entry, including the time fields that the choice of
    // PC had filled with "00".
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{});
    EXPECT_EQ(Column(pnlPCNum)[1], "001");
    EXPECT_EQ(Column(pnlNum), Numbers(1));
}

TEST_F(GridTest, TimeChoiceSetsOneCellAndItsField) {
    SetEntry(5, u"CO", u"00", u"00", u"00", u"00");
    Redraw();
    // A cell and a number not in step with the table show that nothing else is
    // redrawn and nothing renumbered.
    pnlHH[6]->setText("stale");
    // This is the only CO entry, so a renumbering would turn the number into 001; finding 009 at
    // the end proves that none ran.
    unit_File::Prg[5].PCNum = u"009";
    const struct {
        TPanel* const* Cells;
        const char* Editor;
        QString Item;
        // The member pointer ties each column to the field it must write, so an hour stored as a
        // minute would fail.
        std::u16string unit_File::TProgram::*Field;
    } columns[] = {{pnlHH, "cmb_HH", "23", &unit_File::TProgram::HH},
                   {pnlMM, "cmb_MM", "59", &unit_File::TProgram::MM},
                   {pnlSS, "cmb_SS", "07", &unit_File::TProgram::SS},
                   {pnlms, "cmb_ms", "99", &unit_File::TProgram::ms}};
    for (const auto& column : columns) {
        SCOPED_TRACE(column.Editor);
        Click(column.Cells[5]);
        Choose(Editor(column.Editor), column.Item);
        EXPECT_EQ(column.Cells[5]->text(), column.Item);
        EXPECT_EQ(Q(unit_File::Prg[5].*column.Field), column.Item);
        EXPECT_FALSE(Editor(column.Editor)->isVisible());
    }
    EXPECT_EQ(pnlHH[6]->text(), "stale");
    EXPECT_EQ(unit_File::Prg[5].PCNum, u"009");
}

// The row is turned into an entry when the item is chosen, not when the editor opens. Row 3 is
// entry 3 at the click, but 10 + 3 - 1 = 12 after the page step, so the hour goes to entry 12
// although its type SPC would not have opened the editor.
TEST_F(GridTest, TimeEditorLeftOpenWhileScrollingWritesTheRowShownNow) {
    SetEntry(3, u"PC", u"01", u"00", u"00", u"00");
    SetEntry(12, u"SPC");
    Redraw();
    Click(pnlHH[3]);
    Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);  // entries 10 to 19: row 3 is entry 12
    ASSERT_EQ(pnlNum[3]->text(), "012");
    EXPECT_TRUE(Editor("cmb_HH")->isVisible()) << "scrolling hides no editor";
    Choose(Editor("cmb_HH"), "09");
    EXPECT_EQ(unit_File::Prg[12].HH, u"09") << "the guard applies only when the editor opens";
    EXPECT_EQ(unit_File::Prg[3].HH, u"01");
}

// Inserting at 2 moves CO to entry 3 and the second PC to entry 4, still number 002. Deleting
// entry 1 then moves the rest up: the empty entry becomes 1, CO 2 and the remaining PC 3, now
// number 001.
TEST_F(GridTest, InsertAndDeleteAtTheSelectedRow) {
    SetEntry(1, u"PC", u"01", u"00", u"00", u"00");
    SetEntry(2, u"CO", u"02", u"00", u"00", u"00");
    SetEntry(3, u"PC", u"03", u"00", u"00", u"00");
    Redraw();
    Click(pnlNum[2]);
    // The editor opens on "Ins", so this choice does not change the current index. It must be
    // acted on all the same, or an insertion would first need a detour over "Del".
    Choose(Editor("cmb_Sub"), "Ins");  // the item already selected
    EXPECT_EQ(unit_File::Prg[2], unit_File::TProgram{});
    EXPECT_EQ(unit_File::Prg[3].PCType, u"CO");
    EXPECT_EQ(unit_File::Prg[4].PCNum, u"002");
    EXPECT_FALSE(Editor("cmb_Sub")->isVisible());
    EXPECT_EQ(Column(pnlType)[3], "PC");
    EXPECT_EQ(Column(pnlPCNum)[3], "002");

    Click(pnlNum[1]);
    Choose(Editor("cmb_Sub"), "Del");
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{});
    EXPECT_EQ(unit_File::Prg[2].PCType, u"CO");
    EXPECT_EQ(Column(pnlPCNum)[2], "001") << "renumbered after the deletion";
}

// With the bar at 246, row 10 shows 246 + 10 - 1 = 255, the last entry. Nothing follows that could
// move up into it, so it has to end up empty, and the bar must stay where it is.
TEST_F(GridTest, DeleteOnTheLastRowAtTheBottom) {
    SetEntry(255, u"PC", u"05", u"00", u"00", u"00");
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(pnlNum[10]->text(), "255");
    Click(pnlNum[10]);
    Choose(Editor("cmb_Sub"), "Del");
    EXPECT_EQ(unit_File::Prg[255], unit_File::TProgram{});
    EXPECT_EQ(pnlType[10]->text(), "");
    EXPECT_EQ(Column(pnlNum), Numbers(246));
}

TEST_F(GridTest, ListClosedWithoutAChoiceOnlyHidesTheEditor) {
    SetEntry(1, u"PC", u"04", u"00", u"00", u"00");
    Redraw();
    for (const auto& [cell, name] : {std::pair{pnlHH[1], "cmb_HH"}, {pnlType[1], "cmb_Type"}, {pnlNum[1], "cmb_Sub"}}) {
        SCOPED_TRACE(name);
        TComboBox* editor = Editor(name);
        QSignalSpy closeUps(editor, &TComboBox::closeUp);
        Click(cell);
        Click(editor);
        // The list must really be open here, otherwise Escape would close nothing and the checks
        // below would prove nothing.
        ASSERT_TRUE(editor->view()->isVisible());
        QTest::keyClick(editor->view(), Qt::Key_Escape);
        EXPECT_EQ(closeUps.count(), 1);
        EXPECT_FALSE(editor->isVisible());
    }
    EXPECT_EQ(unit_File::Prg[1].HH, u"04");
    EXPECT_EQ(unit_File::Prg[1].PCType, u"PC");
    // "Ins" is already selected when the number cell's editor opens. If closing the list counted
    // as choosing it, the PC entry would have moved down to entry 2.
    EXPECT_EQ(unit_File::Prg[2], unit_File::TProgram{});
}

TEST_F(GridTest, KeyReleaseHidesTheInsertDeleteEditor) {
    Click(pnlNum[1]);
    // Shift changes no item and no press comes before it, so the hiding is due to the key release
    // alone.
    QTest::keyRelease(Editor("cmb_Sub"), Qt::Key_Shift);
    EXPECT_FALSE(Editor("cmb_Sub")->isVisible());
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{});
}

// The Down key on an editor counts as a choice, but SelectNum 0 stands for no row. Without a guard
// the row would work out as entry 1 + 0 - 1 = 0, outside the table's range of 1 to PrgMax.
TEST_F(GridTest, KeyboardChoiceBeforeAnyCellClickDoesNothing) {
    for (const char* name : {"cmb_Type", "cmb_Sub", "cmb_HH", "cmb_ms"}) {
        SCOPED_TRACE(name);
        Editor(name)->setFocus();
        QTest::keyClick(Editor(name), Qt::Key_Down);
    }
    EXPECT_EQ(SelectNum, 0);
    for (int n = 1; n <= unit_File::PrgMax; ++n) ASSERT_EQ(unit_File::Prg[n], unit_File::TProgram{}) << "entry " << n;
    EXPECT_EQ(Column(pnlNum), Numbers(1));
}

TEST_F(GridTest, ScrollStepsRedrawAndCodeDoesNot) {
    SetEntry(10, u"SPC");
    SetEntry(246, u"CO", u"12", u"00", u"00", u"00");
    // Each step starts where the one before ended. A page is 9 entries, one less than the rows
    // shown, so 1 goes to 10, a single step to 11 and a page back to 2. Steps past either end stay
    // at 1 or 246.
    const struct {
        QAbstractSlider::SliderAction Action;
        int First;
    } steps[] = {
        {QAbstractSlider::SliderPageStepAdd, 10},   // the old last row becomes the first
        {QAbstractSlider::SliderSingleStepAdd, 11}, {QAbstractSlider::SliderPageStepSub, 2},
        {QAbstractSlider::SliderSingleStepSub, 1},  {QAbstractSlider::SliderSingleStepSub, 1},
        {QAbstractSlider::SliderToMaximum, 246},    {QAbstractSlider::SliderSingleStepAdd, 246},
        {QAbstractSlider::SliderToMinimum, 1},
    };
    for (const auto& step : steps) {
        Bar()->triggerAction(step.Action);
        EXPECT_EQ(Column(pnlNum), Numbers(step.First)) << "after action " << step.Action;
        EXPECT_EQ(Bar()->value(), step.First);
    }
    Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Column(pnlType)[0], "SPC");
    // Code that sets the value has to redraw the grid itself; the rows still start at 10 although
    // the bar now says 246.
    Bar()->setValue(246);  // from code, as Read does: no redraw
    EXPECT_EQ(Column(pnlNum), Numbers(10));
}

TEST_F(GridTest, OperatorScrollsWithMouseAndKeys) {
    QScrollBar* bar = Bar();
    // A tap on the groove below the thumb is a page step.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 60));
    EXPECT_EQ(Column(pnlNum), Numbers(10));
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(Column(pnlNum), Numbers(246));
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(Column(pnlNum), Numbers(245));
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    // Dragging the thumb redraws on the way.
    const QPoint thumb(bar->width() / 2, 60);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(bar, thumb + QPoint(0, 200));
    // How far 200 pixels move the thumb depends on the widget style, so the expected entry is read
    // from the bar. The next check makes sure it moved at all, as 1 compared with 1 would pass
    // too.
    EXPECT_EQ(pnlNum[1]->text().toInt(), bar->sliderPosition());
    EXPECT_GT(bar->sliderPosition(), 1);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, 200));
    EXPECT_EQ(pnlNum[1]->text().toInt(), bar->value());
}

TEST_F(GridTest, DoubleClickOnTheNameClearsTheSchedule) {
    SetEntry(4, u"PC", u"01", u"02", u"03", u"04");
    // Entry 200 is far outside the rows on screen, so it shows that the whole table is emptied and
    // not just the visible part.
    SetEntry(200, u"CO", u"01", u"02", u"03", u"04");
    Get<TLabel>("lb_File")->setText("Plan");
    Get<QComboBox>("cmb_File")->addItem("Plan");
    Get<QComboBox>("cmb_File")->setCurrentIndex(0);
    Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Click(pnlHH[1]);  // an editor stays open through the clearing
    // Clearing resets the table, the names and the bar but not the selected row, which is compared
    // again at the end.
    const int selected = SelectNum;
    QTest::mouseDClick(Get<TLabel>("lb_File"), Qt::LeftButton);
    EXPECT_EQ(Get<TLabel>("lb_File")->text(), "");
    EXPECT_EQ(Bar()->value(), 1);
    EXPECT_EQ(Column(pnlNum), Numbers(1));
    for (TPanel* const* table : {pnlType, pnlPCNum, pnlHH, pnlMM, pnlSS, pnlms})
        for (int r = 1; r <= GridRows; ++r) EXPECT_EQ(table[r]->text(), "");
    for (int n = 1; n <= unit_File::PrgMax; ++n) ASSERT_EQ(unit_File::Prg[n], unit_File::TProgram{}) << "entry " << n;
    EXPECT_EQ(Get<QComboBox>("cmb_File")->currentIndex(), -1);
    EXPECT_EQ(Get<QComboBox>("cmb_File")->currentText(), "");
    EXPECT_EQ(SelectNum, selected);
}

// Unlike the keyboard test without a cell click, row 2 is selected here, so the same key writes
// the type, renumbers and hides the editor as a mouse choice does.
TEST_F(GridTest, ArrowKeyOnAFocusedEditorIsAChoice) {
    Click(pnlType[2]);
    Editor("cmb_Type")->setFocus();
    QTest::keyClick(Editor("cmb_Type"), Qt::Key_Down);  // from the empty item to "PC"
    EXPECT_EQ(unit_File::Prg[2].PCType, u"PC");
    EXPECT_EQ(pnlPCNum[2]->text(), "001");
    EXPECT_FALSE(Editor("cmb_Type")->isVisible());
}
