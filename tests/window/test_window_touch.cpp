// The window at a touch screen: legible while a panel is open, finger-sized
// lists and scroll bars, and the outcome of the last transfer in the title bar.
#include <QFontInfo>
#include <QImage>
#include <QScroller>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>

#include <cmath>

#include "window_fixture.h"

namespace {

double Luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a control's drawn text: the pixel that stands out most from its ground.
QColor TextColour(QWidget* control, QColor ground) {
    const QImage image = control->grab().toImage();
    QColor best = ground;
    // Inside the border, where only ground and text are.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (Contrast(image.pixelColor(x, y), ground) > Contrast(best, ground)) best = image.pixelColor(x, y);
    return best;
}

}  // namespace

class TouchTest : public WindowTest {};

TEST_F(TouchTest, GridKeepsItsColoursWhileAPanelIsOpen) {
    SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
    RenumberPrg();
    ShowPrg(1);
    const struct {
        const char* Name;
        QColor Ground;
    } controls[] = {
        {"pnl_Num01", QColor(0, 255, 255)},   {"pnl_Type01", QColor(166, 202, 240)},
        {"pnl_PCNum01", QColor(255, 255, 0)}, {"pnl_HH01", QColor(166, 202, 240)},
        {"Label4", QColor(166, 202, 240)},
    };
    std::vector<QImage> enabled;
    for (const auto& c : controls) enabled.push_back(Get<QWidget>(c.Name)->grab().toImage());
    for (const char* open : {"btn_File", "btn_Comm"}) {
        SCOPED_TRACE(open);
        Click(Button(open));
        ASSERT_FALSE(Panel("pnl_Setup")->isEnabled());
        for (size_t ii = 0; ii < std::size(controls); ++ii) {
            SCOPED_TRACE(controls[ii].Name);
            QWidget* control = Get<QWidget>(controls[ii].Name);
            EXPECT_GE(Contrast(TextColour(control, controls[ii].Ground), controls[ii].Ground), 4.5);
            EXPECT_EQ(control->grab().toImage(), enabled[ii]) << "drawn otherwise than when enabled";
        }
        // Closed again by a click on the panel's free area.
        QTest::mouseClick(Panel(open == std::string("btn_File") ? "pnl_File" : "pnl_Comm"), Qt::LeftButton, {},
                          QPoint(400, 130));
        ASSERT_TRUE(Panel("pnl_Setup")->isEnabled());
    }
}

TEST_F(TouchTest, StationDigitsOfTheBroadcastStyleAreReadableOnFuchsia) {
    const QColor fuchsia(255, 0, 255);
    Click(Button("btn_Comm"));
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_FALSE(pnlSNum[slot]->isEnabled());
        ASSERT_EQ(pnlSNum[slot]->text(), "F");
        EXPECT_GE(Contrast(TextColour(pnlSNum[slot], fuchsia), fuchsia), 4.5);
    }
    // "One": enabled digits in the window-text colour, told apart from the disabled ones.
    Click(Button("btn_SendStyle"));
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(pnlSNum[slot]->isEnabled());
        EXPECT_GE(Contrast(TextColour(pnlSNum[slot], fuchsia), fuchsia), 4.5);
        EXPECT_NE(pnlSNum[slot]->palette().color(QPalette::Active, QPalette::WindowText),
                  pnlSNum[slot]->palette().color(QPalette::Disabled, QPalette::WindowText));
    }
}
