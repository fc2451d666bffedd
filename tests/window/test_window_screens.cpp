// The window on the screen it is started on: where the screen (in Qt's logical
// pixels) is smaller than the layout, all of it drawn at one factor, fonts
// included, and taps landing where things are drawn; where it fits, the
// layout's own pixels. The offscreen screen is the process's: CMake runs these
// cases again on small, portrait and scaled screens (window_screen_*).
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <cmath>

#include "unit_VAZEZ_Scale.h"
#include "window_fixture.h"

namespace {

// The layout: the setup panel with 8 px on both sides; the title bar, 8 px, the panel and 9 px.
const QSize Layout(745, 787);

}  // namespace

TEST(ScreenFitFactor, TheDesktopScaleWhereTheLayoutFitsElseTheLargestThatFits) {
    const struct {
        const char* Case;
        QSize Screen;
        double Desktop;
        double Factor;
    } cases[] = {
        {"a full HD screen: as designed, never larger", {1920, 1080}, 1, 1.0},
        {"exactly the layout", {745, 787}, 1, 1.0},
        {"a 7-inch panel: its height decides", {800, 480}, 1, 480.0 / 787},
        {"a portrait panel: its width decides", {720, 1280}, 1, 720.0 / 745},
        {"full HD at 200 % (Qt's whole scale 2)", {960, 540}, 1, 540.0 / 787},
        {"a screen not known yet: as designed", {0, 0}, 1, 1.0},
        {"full HD at 125 %: the desktop's scale", {1920, 1080}, 1.25, 1.25},
        {"full HD at 150 %: the height decides", {1920, 1080}, 1.5, 1080.0 / 787},
        {"1280 x 800 at 125 %: the height decides", {1280, 800}, 1.25, 800.0 / 787},
        {"a 7-inch panel at 125 %", {800, 480}, 1.25, 480.0 / 787},
        {"a screen not known yet at 175 %", {0, 0}, 1.75, 1.75},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LayoutScaleFor(Layout, c.Screen, c.Desktop), c.Factor)
            << c.Case << ": " << c.Screen.width() << " x " << c.Screen.height() << " at " << c.Desktop;
}

// The screen the case runs on is the one CMake asked for (DOV_TEST_SCREEN,
// "WIDTHxHEIGHT@SCALE" in the screen's own pixels; the offscreen default otherwise),
// so no row passes on another screen.
TEST(ScreenFitFactor, TheScreenIsTheOneAskedFor) {
    const QString asked = qEnvironmentVariable("DOV_TEST_SCREEN", QStringLiteral("1920x1080@1"));
    const QStringList parts = asked.split(QRegularExpression(QStringLiteral("[x@]")));
    ASSERT_EQ(parts.size(), 3) << "DOV_TEST_SCREEN is " << asked.toStdString();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    EXPECT_EQ(QSize(qRound(screen->size().width() * ratio), qRound(screen->size().height() * ratio)),
              QSize(parts[0].toInt(), parts[1].toInt()))
        << "asked for " << asked.toStdString();
    // Qt draws a whole multiple of the screen's pixels; the window the rest of the scale.
    EXPECT_EQ(ratio, std::floor(ratio)) << "Qt draws at a fraction of a pixel";
    EXPECT_DOUBLE_EQ(ratio * DesktopScale(screen), parts[2].toDouble()) << "asked for " << asked.toStdString();
}

class ScreenFitTest : public WindowTest {
protected:
    void BeforeCreate() override {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Factor = std::min({DesktopScale(QGuiApplication::primaryScreen()), double(area.width()) / Layout.width(),
                           double(area.height()) / Layout.height()});
    }
    int At(int design) const { return int(std::lround(design * Factor)); }
    QRect At(QRect design) const { return QRect(At(design.x()), At(design.y()), At(design.width()), At(design.height())); }
    // Where a point of the setup panel's design is drawn, in the window.
    QPoint Drawn(QPoint inSetup) {
        return Panel("pnl_Setup")->mapTo(form.get(), QPoint(At(inSetup.x()), At(inSetup.y())));
    }
    // A tap at a place in the window, found there as the window system finds it.
    void TapWindow(QPoint at) {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    QRect OnScreen(QWidget* control) {
        return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    }
    std::string Screen() const {
        const QScreen* s = QGuiApplication::primaryScreen();
        return std::to_string(s->size().width()) + " x " + std::to_string(s->size().height()) + " at scale " +
               std::to_string(s->devicePixelRatio()) + ", factor " + std::to_string(Factor);
    }
    double Factor = 1;
};

TEST_F(ScreenFitTest, EveryControlIsDrawnAtOneFactorAndTheSetupPanelCentred) {
    SCOPED_TRACE(Screen());
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_DOUBLE_EQ(LayoutScale(), Factor);
    // The status record keeps the screen in its own pixels.
    EXPECT_EQ(unit_File::App.ScreenW, qRound(screen->size().width() * screen->devicePixelRatio()));
    EXPECT_EQ(unit_File::App.ScreenH, qRound(screen->size().height() * screen->devicePixelRatio()));

    TPanel* setup = Panel("pnl_Setup");
    EXPECT_EQ(setup->size(), QSize(At(729), At(697)));
    EXPECT_EQ(setup->x(), (screen->size().width() - At(729)) / 2) << "centred on the screen";
    EXPECT_EQ(setup->y(), At(8));
    EXPECT_EQ(Get<QWidget>("pnl_Top")->height(), At(73));
    EXPECT_TRUE(screen->availableGeometry().contains(OnScreen(setup))) << "the setup panel reaches past the screen";
    EXPECT_EQ(Panel("pnl_File")->geometry(), QRect(setup->x(), (At(697) - At(145)) / 2, At(729), At(145)));
    EXPECT_EQ(Panel("pnl_Comm")->geometry(), QRect(setup->x(), (At(697) - At(145)) / 2, At(729), At(161)));

    // Design place, size and font of a control of each kind and of each corner of the grid.
    const struct {
        const char* Name;
        QRect Design;
        int FontPixels;  // 0: no text of its own
    } controls[] = {
        {"lb_Title", {16, -6, 161, 74}, 56},      {"lb_Version", {16, 52, 161, 19}, 16},
        {"lb_File", {8, 7, 713, 42}, 27},         {"Label3", {585, 40, 80, 33}, 27},
        {"pnl_Num01", {16, 80, 81, 48}, 33},      {"pnl_Type01", {104, 80, 137, 48}, 33},
        {"pnl_ms10", {584, 584, 81, 48}, 33},     {"pnl_PCNum10", {248, 584, 65, 48}, 33},
        {"sb_Prg", {672, 80, 41, 550}, 0},        {"cmb_ms", {584, 712, 81, 48}, 33},
        {"cmb_Sub", {16, 712, 137, 48}, 33},      {"btn_File", {16, 640, 121, 49}, 33},
        {"btn_Comm", {592, 640, 121, 49}, 33},    {"cmb_File", {16, 16, 697, 48}, 33},
        {"btn_Read", {592, 80, 121, 49}, 33},     {"cmb_Comm", {16, 16, 697, 48}, 33},
        {"pbar_Send", {16, 64, 697, 17}, 0},      {"btn_SendStyle", {16, 96, 65, 49}, 33},
        {"pnl_SNum01", {288, 96, 64, 48}, 33},    {"btn_Send", {592, 96, 121, 49}, 33},
        {"cmb_SNum", {16, 257, 64, 48}, 33},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Name);
        QWidget* control = Get<QWidget>(c.Name);
        EXPECT_EQ(control->geometry(), At(c.Design));
        if (c.FontPixels) {
            EXPECT_EQ(control->font().pixelSize(), At(c.FontPixels));
        }
    }
    // The quit picture keeps the right-hand corner, its image at the same factor.
    TImage* quit = Get<TImage>("img_Quit");
    EXPECT_EQ(quit->geometry(), QRect(form->width() - At(65), 0, At(65), At(73)));
    EXPECT_EQ(quit->pixmap().deviceIndependentSize().toSize(), QSize(At(40), At(40)));
    // The finger sizes of the style.
    QStyle* style = Get<QScrollBar>("sb_Prg")->style();
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarExtent), At(40));
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarSliderMin), At(40));
}

TEST_F(ScreenFitTest, CaptionsAreScaledWithTheirControlsNotCut) {
    SCOPED_TRACE(Screen());
    // The widest texts each control shows.
    SetEntry(1, u"SPC");
    SetEntry(2, u"CO", u"23", u"59", u"59", u"99");
    unit_File::RenumberPrg();
    ShowPrg(1);
    pnlNum[3]->setText("255");
    Button("btn_SendStyle")->setText("One");
    const struct {
        const char* Name;
        int DesignWidth, DesignFontPixels;
    } controls[] = {
        {"lb_Title", 161, 56},  {"lb_Version", 161, 16},  {"Label4", 80, 27},      {"lb_ClockType", 136, 27},
        {"Label3", 80, 27},     {"pnl_Num03", 81, 33},    {"pnl_Type01", 137, 33}, {"pnl_PCNum02", 65, 33},
        {"pnl_HH02", 81, 33},   {"pnl_ms02", 81, 33},     {"btn_File", 121, 33},   {"btn_Comm", 121, 33},
        {"btn_Write", 121, 33}, {"btn_Read", 121, 33},    {"btn_Send", 121, 33},   {"btn_SendStyle", 65, 33},
        {"pnl_SNum04", 64, 33},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Name);
        QWidget* control = Get<QWidget>(c.Name);
        const QString text = control->property("text").toString();
        ASSERT_FALSE(text.isEmpty());
        QFont design = control->font();
        design.setPixelSize(c.DesignFontPixels);
        // The share of its control a text takes, as designed (the title's is over 1 there too).
        const double designShare = double(QFontMetrics(design).horizontalAdvance(text)) / c.DesignWidth;
        const double share = double(QFontMetrics(control->font()).horizontalAdvance(text)) / control->width();
        EXPECT_LE(share, std::max(designShare, 0.97) + 0.05)
            << text.toStdString() << ": " << share << " of its control's width, " << designShare << " as designed";
        EXPECT_LE(control->font().pixelSize(), control->height()) << "a font taller than its control";
    }
}

TEST_F(ScreenFitTest, TapsWhereFileAndCommAreDrawnOpenThemAndAnEditLandsInItsEntry) {
    SCOPED_TRACE(Screen());
    // File at its drawn place, closed by a tap on the panel's free area.
    TapWindow(Drawn({16 + 60, 640 + 24}));
    ASSERT_TRUE(Panel("pnl_File")->isVisible()) << "File was not where it is drawn";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(OnScreen(Panel("pnl_File"))));
    TapWindow(Panel("pnl_File")->mapTo(form.get(), QPoint(At(400), At(110))));
    ASSERT_FALSE(Panel("pnl_File")->isVisible());
    TapWindow(Drawn({592 + 60, 640 + 24}));
    ASSERT_TRUE(Panel("pnl_Comm")->isVisible()) << "Comm was not where it is drawn";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(OnScreen(Panel("pnl_Comm"))));
    TapWindow(Panel("pnl_Comm")->mapTo(form.get(), QPoint(At(450), At(120))));
    ASSERT_FALSE(Panel("pnl_Comm")->isVisible());

    // Row 7's type cell, then its hour cell: each editor opens over its cell, and the choices go to entry 7.
    TapWindow(Drawn({104 + 68, 80 + 6 * 56 + 24}));
    ASSERT_EQ(SelectNum, 7);
    TComboBox* types = Editor("cmb_Type");
    ASSERT_TRUE(types->isVisible());
    EXPECT_EQ(types->geometry(), pnlType[7]->geometry()) << "the editor does not cover its cell";
    Choose(types, "PC");
    EXPECT_GE(types->view()->visualRect(types->view()->model()->index(1, 0)).height(), At(48));
    TapWindow(Drawn({320 + 40, 80 + 6 * 56 + 24}));
    TComboBox* hours = Editor("cmb_HH");
    ASSERT_TRUE(hours->isVisible());
    EXPECT_EQ(hours->geometry(), pnlHH[7]->geometry());
    Choose(hours, "12");
    EXPECT_EQ(unit_File::Prg[7].PCType, u"PC");
    EXPECT_EQ(unit_File::Prg[7].HH, u"12");
    EXPECT_EQ(pnlHH[7]->text(), "12");
    for (int n : {6, 8}) EXPECT_EQ(unit_File::Prg[n].PCType, u"") << "entry " << n;
}

TEST_F(ScreenFitTest, ListsOpenOnTheScreenWithItemsAtTheFactor) {
    SCOPED_TRACE(Screen());
    SetEntry(1, u"PC", u"00", u"00", u"00", u"00");
    SetEntry(10, u"PC", u"00", u"00", u"00", u"00");
    unit_File::RenumberPrg();
    ShowPrg(1);
    // The top row and the bottom row, a long list and a short one.
    const struct {
        const char* Editor;
        TPanel* const* Cells;
        int Row;
    } lists[] = {{"cmb_ms", pnlms, 10}, {"cmb_ms", pnlms, 1}, {"cmb_Type", pnlType, 10}, {"cmb_HH", pnlHH, 1}};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& l : lists) {
        SCOPED_TRACE(std::string(l.Editor) + " in row " + std::to_string(l.Row));
        Click(l.Cells[l.Row]);
        TComboBox* editor = Editor(l.Editor);
        ASSERT_TRUE(editor->isVisible());
        Click(editor);
        QTest::qWait(1);
        QAbstractItemView* list = editor->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        EXPECT_TRUE(screen.contains(list->window()->geometry())) << "the list reaches past the screen";
        const int item = list->visualRect(list->model()->index(0, 0)).height();
        EXPECT_GE(item, At(48));
        EXPECT_LE(list->viewport()->height() / item, 10) << "items in view";
        EXPECT_EQ(list->font().pixelSize(), At(33));
        editor->hidePopup();
    }
}

TEST_F(ScreenFitTest, MessageBoxesAreDrawnAtTheSameFactorOnTheScreen) {
    SCOPED_TRACE(Screen());
    TBoxWatcher boxes;
    int fontPixels = 0, buttonHeight = 0;
    QRect frame;
    boxes.OnBox = [&](QMessageBox* box) {
        fontPixels = box->font().pixelSize();
        buttonHeight = box->button(QMessageBox::Ok)->height();
        frame = box->frameGeometry();
    };
    ShowMessageBox(QMessageBox::Critical, "Send Error", form.get());
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(fontPixels, At(27));
    EXPECT_GE(buttonHeight, At(49));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(frame)) << "the box reaches past the screen";
}

// A button's caption as drawn keeps clear of the button's sides, also where the
// screen is small (the portrait 600 x 1024 panel) and the stand-in for Tahoma is wider.
TEST_F(ScreenFitTest, ButtonCaptionsKeepAMarginToTheirSides) {
    SCOPED_TRACE(Screen());
    const struct {
        const char* Panel;  // the panel shown while the button is drawn
        const char* Name;
        const char* Caption;
    } buttons[] = {
        {"pnl_Setup", "btn_Comm", "Comm"}, {"pnl_Setup", "btn_File", "File"},  {"pnl_Comm", "btn_SendStyle", "All"},
        {"pnl_Comm", "btn_SendStyle", "One"}, {"pnl_Comm", "btn_Send", "Send"}, {"pnl_File", "btn_Write", "Write"},
        {"pnl_File", "btn_Read", "Read"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(std::string(b.Name) + " " + b.Caption);
        Panel(b.Panel)->show();
        QPushButton* button = Button(b.Name);
        button->setText(QString::fromLatin1(b.Caption));
        QCoreApplication::processEvents();
        // The caption's black, not the outline (darker than the panel's colour).
        const QImage drawn = button->grab().toImage();
        int left = drawn.width(), right = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QRgb p = drawn.pixel(x, y); qAlpha(p) == 255 && std::max({qRed(p), qGreen(p), qBlue(p)}) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no caption drawn";
        EXPECT_GE(left, TouchCaptionMargin) << "the caption reaches the left side";
        EXPECT_GE(drawn.width() - 1 - right, TouchCaptionMargin) << "the caption reaches the right side";
        // Where it fits, in the font the layout gives it.
        if (QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2 * At(TouchCaptionMargin) + 2 <= button->width()) {
            EXPECT_GE(right - left + 2, QFontMetrics(button->font()).horizontalAdvance(button->text()) * 9 / 10);
        }
    }
}

// The name box's keypad on every screen: inside the window, clear of the name
// box, Write and Read, its keys at the factor.
TEST_F(ScreenFitTest, TheKeypadFitsClearOfTheFilePanelsControls) {
    SCOPED_TRACE(Screen());
    Click(Button("btn_File"));
    Click(Editor("cmb_File")->lineEdit());
    QWidget* keypad = Get<QWidget>("pnl_Keypad");
    ASSERT_TRUE(keypad->isVisible());
    const auto onWindow = [&](QWidget* control) { return QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()); };
    EXPECT_TRUE(form->rect().contains(onWindow(keypad))) << "reaches past the window";
    for (const char* name : {"cmb_File", "btn_Write", "btn_Read"})
        EXPECT_FALSE(onWindow(keypad).intersects(onWindow(Get<QWidget>(name)))) << "covers " << name;
    EXPECT_EQ(keypad->findChild<QPushButton*>("key_q")->size(), QSize(At(64), At(48)));
}
