// A failing creation of the window, through the version table that stands in
// for the version resource where the OS has none (POSIX). On Windows the
// missing resource itself is shown by tests/win32/test_version_missing.
#include "doubles/version_table.h"
#include "window_fixture.h"

TEST_F(WindowTest, FailedCreationIsShownAndTheWindowStillOpens) {
    form.reset();
    // Installed until the fixture puts the built-in table back.
    static platform::TVersionTable none;
    none.Present = false;
    platform::SetVersionTable(&none);
    TBoxWatcher boxes;
    // The box is modal: the watcher closes it from the box's own loop.
    form = std::make_unique<Tfrm_VAZEZ>();
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_FALSE(boxes.Texts[0].isEmpty());
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Nothing after the first step was done: the cells keep the layout's captions.
    EXPECT_EQ(Get<QLabel>("lb_Version")->text(), "");
    EXPECT_EQ(Button("btn_SendStyle")->text(), "All");
    EXPECT_TRUE(Panel("pnl_File")->isVisible());
    // The half-prepared window takes the operator's actions without falling over.
    Get<QScrollBar>("sb_Prg")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QTest::mouseDClick(Get<TLabel>("lb_File"), Qt::LeftButton);
    Click(Panel("pnl_Num03"));
    EXPECT_EQ(Panel("pnl_Num03")->text(), "003");
    EXPECT_EQ(SelectNum, 0);
}
