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

class TouchTest : public WindowTest {
protected:
    // Entry 1 a "PC" entry with every time set, shown in row 1.
    void ShowOneTimedEntry() {
        SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
        unit_File::RenumberPrg();
        ShowPrg(1);
    }
};

TEST_F(TouchTest, GridKeepsItsColoursWhileAPanelIsOpen) {
    ShowOneTimedEntry();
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

TEST_F(TouchTest, ListsOpenAsAboutTenFingerSizedItemsThatAFingerScrolls) {
    ShowOneTimedEntry();
    const struct {
        const char* Editor;
        const char* Cell;  // tapped first to show the editor; nullptr: the box is always shown
        const char* Opens; // a control to tap before the cell; nullptr: none
        int Items;
    } lists[] = {
        {"cmb_MM", "pnl_MM01", nullptr, 60},      {"cmb_ms", "pnl_ms01", nullptr, 100},
        {"cmb_HH", "pnl_HH01", nullptr, 24},      {"cmb_Type", "pnl_Type01", nullptr, 4},
        {"cmb_Sub", "pnl_Num01", nullptr, 2},     {"cmb_Comm", nullptr, "btn_Comm", 1},
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const auto& l : lists) {
        SCOPED_TRACE(l.Editor);
        if (l.Opens) Click(Get<QWidget>(l.Opens));
        if (l.Cell) Click(Panel(l.Cell));
        QComboBox* editor = Get<QComboBox>(l.Editor);
        ASSERT_TRUE(editor->isVisible());
        ASSERT_EQ(editor->count(), l.Items);
        Click(editor);
        QTest::qWait(1);  // the list takes no release in the moment it opens
        QAbstractItemView* list = editor->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        EXPECT_EQ(list->font(), editor->font()) << "the list in its box's font";
        const QRect item = list->visualRect(list->model()->index(0, 0));
        EXPECT_GE(item.height(), 48);
        const int shown = list->viewport()->height() / item.height();
        EXPECT_EQ(shown, std::min(l.Items, 10)) << "items in view";
        EXPECT_TRUE(screen.contains(list->window()->geometry())) << "the list reaches past the screen";
        if (l.Items > 10) {
            QScrollBar* bar = list->verticalScrollBar();
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GE(bar->width(), 40);
        }
        EXPECT_NE(QScroller::grabbedGesture(list->viewport()), Qt::GestureType{}) << "no kinetic scrolling by a finger";
        // A tap on an item still chooses it at once.
        const QModelIndex last = list->model()->index(l.Items - 1, 0);
        list->scrollTo(last);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(editor->currentIndex(), l.Items - 1);
        if (l.Opens) QTest::mouseClick(Panel("pnl_Comm"), Qt::LeftButton, {}, QPoint(500, 130));
    }
}

// Every item of every list shows its whole text at the list's font: a list
// whose box is too narrow opens wider than the box, to the right, on the screen;
// the box keeps its size.
TEST_F(TouchTest, EveryListShowsEachItemWhole) {
    ShowOneTimedEntry();
    // The names the lists of the Comm and File panels offer: one wider than the
    // room to the right of the port list.
    const std::string longLabel = "USB Serial Converter with a very long product name from its vendor's database";
    platform::SetDeviceListOverride({SerialDevice(PortDeviceName(3)), SerialDevice(OsPortName(longLabel, "ttyUSB7", 7))});
    Get<QComboBox>("cmb_File")->addItems({"Plan", "Morning shift with the long name"});
    const struct {
        const char* Editor;
        const char* Opens;  // tapped first to show the box; nullptr: the box is shown
        int Items;
    } lists[] = {
        {"cmb_HH", "pnl_HH01", 24},    {"cmb_MM", "pnl_MM01", 60},  {"cmb_SS", "pnl_SS01", 60},
        {"cmb_ms", "pnl_ms01", 100},   {"cmb_Type", "pnl_Type01", 4}, {"cmb_Sub", "pnl_Num01", 2},
        {"cmb_SNum", "pnl_SNum01", 16}, {"cmb_Comm", nullptr, 3},     {"cmb_File", nullptr, 2},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& l : lists) {
        SCOPED_TRACE(l.Editor);
        QComboBox* editor = Get<QComboBox>(l.Editor);
        if (l.Editor == std::string("cmb_SNum")) {
            Click(Button("btn_Comm"));
            Click(Button("btn_SendStyle"));
        } else if (l.Editor == std::string("cmb_Comm")) {
            Click(Button("btn_Comm"));
        } else if (l.Editor == std::string("cmb_File")) {
            Click(Button("btn_File"));
        }
        if (l.Opens) Click(Panel(l.Opens));
        ASSERT_TRUE(editor->isVisible());
        ASSERT_EQ(editor->count(), l.Items);
        const QRect box = editor->geometry();
        if (editor->isEditable())
            editor->showPopup();  // the name box opens from its button
        else
            Click(editor);
        QTest::qWait(1);
        QAbstractItemView* list = editor->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        EXPECT_EQ(editor->geometry(), box) << "the box changed its geometry";
        const QRect shown = list->window()->geometry();
        EXPECT_TRUE(screen.contains(shown)) << "the list reaches past the screen";
        EXPECT_GE(shown.width(), box.width()) << "the list is narrower than its box";
        const QPoint boxLeft = editor->mapToGlobal(QPoint(0, 0));
        if (boxLeft.x() + shown.width() <= screen.right() + 1) {
            EXPECT_EQ(shown.left(), boxLeft.x()) << "the list does not open under its box";
        } else {
            EXPECT_EQ(shown.right(), screen.right()) << "the list is not moved left to the screen's edge";
        }
        const QFontMetrics metrics(list->font());
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int ii = 0; ii < l.Items; ++ii) {
            const QModelIndex index = list->model()->index(ii, editor->modelColumn());
            const QString text = index.data().toString();
            const QRect item = list->visualRect(index);
            const int room = std::min(item.right(), list->viewport()->width() - 1) - item.left() + 1 - 2 * margin;
            EXPECT_LE(metrics.horizontalAdvance(text), room)
                << "item " << text.toStdString() << " is cut: " << metrics.horizontalAdvance(text) << " px of text in "
                << room << " px";
        }
        editor->hidePopup();
        if (l.Editor == std::string("cmb_SNum") || l.Editor == std::string("cmb_Comm"))
            QTest::mouseClick(Panel("pnl_Comm"), Qt::LeftButton, {}, QPoint(500, 130));
        if (l.Editor == std::string("cmb_File")) QTest::mouseClick(Panel("pnl_File"), Qt::LeftButton, {}, QPoint(400, 130));
    }
}

TEST_F(TouchTest, GridScrollBarHasArrowsAndThumbAFingerLong) {
    QScrollBar* bar = Get<QScrollBar>("sb_Prg");
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const struct {
        const char* Name;
        QStyle::SubControl Part;
    } parts[] = {{"up arrow", QStyle::SC_ScrollBarSubLine},
                 {"down arrow", QStyle::SC_ScrollBarAddLine},
                 {"thumb", QStyle::SC_ScrollBarSlider}};
    for (const auto& p : parts) {
        SCOPED_TRACE(p.Name);
        const QRect rect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, p.Part, bar);
        EXPECT_GE(rect.height(), 40);
        EXPECT_EQ(rect.width(), 41);
    }
    // The bigger arrows still step one row, the thumb still reaches the end.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, bar->height() - 20));
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(pnlNum[1]->text(), "002");
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pnlNum[1]->text(), "001");
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(pnlNum[10]->text(), "255");
}

TEST_F(TouchTest, NameBoxOpensItsListFromAFingerWideButton) {
    QComboBox* names = Get<QComboBox>("cmb_File");
    names->addItems({"Plan", "Morning"});
    QStyleOptionComboBox option;
    option.initFrom(names);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect button = names->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, names);
    EXPECT_GE(button.width(), 48);
    EXPECT_EQ(button.right(), names->width() - 1);
    const QRect field = names->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, names);
    EXPECT_LT(field.right(), button.left()) << "the text field runs under the button";
    Click(Button("btn_File"));
    // A tap 40 px from the right edge, inside the button and outside the old 19 px arrow.
    QTest::mouseClick(names, Qt::LeftButton, {}, QPoint(names->width() - 40, names->height() / 2));
    EXPECT_TRUE(names->view()->isVisible());
    names->hidePopup();
}

// A message box can be neither maximised nor resized: under Wayland a maximised
// box that keeps its size ends the program. Its title bar stays where the
// platform draws one (here: not Wayland).
TEST_F(TouchTest, MessageBoxCannotBeMaximisedOrResized) {
    TBoxWatcher boxes;
    Qt::WindowFlags flags;
    QSize minimum, maximum, shown;
    int okHeight = 0;
    boxes.OnBox = [&](QMessageBox* box) {
        flags = box->windowFlags();
        minimum = box->minimumSize();
        maximum = box->maximumSize();
        shown = box->size();
        okHeight = box->button(QMessageBox::Ok)->height();
    };
    ShowMessageBox(QMessageBox::NoIcon, "Send Error", form.get());
    ASSERT_EQ(boxes.Texts, std::vector<QString>{"Send Error"});
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::FramelessWindowHint) << "frameless is for Wayland only";
    EXPECT_EQ(minimum, maximum) << "the box can be resized";
    EXPECT_EQ(shown, minimum);
    EXPECT_GE(okHeight, 49);
}

// A long message (a long path, a name without blanks) is wrapped inside the box
// and the box stays on the screen: nothing is cut at its edge.
TEST_F(TouchTest, LongMessageWrapsInsideTheScreen) {
    const QString longWord = QString("Cannot create file /srv/") + QString(230, 'x') + "/Morning.DOV: File name too long.";
    const QString longSentence = QString("The transfer stopped. ").repeated(20).trimmed();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& text : {longWord, longSentence}) {
        SCOPED_TRACE(text.left(40).toStdString());
        TBoxWatcher boxes;
        QRect shown, label;
        QFont font;
        bool wraps = false;
        QString drawn;
        boxes.OnBox = [&](QMessageBox* box) {
            shown = box->frameGeometry();
            auto* text = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(text, nullptr);
            label = text->geometry();
            font = text->font();
            wraps = text->wordWrap();
            drawn = text->text();
        };
        ShowMessageBox(QMessageBox::NoIcon, text, form.get());
        ASSERT_EQ(boxes.Texts.size(), 1u);
        EXPECT_TRUE(screen.contains(shown)) << "the box reaches past the screen";
        const QRect wrapped = QFontMetrics(font).boundingRect(QRect(0, 0, label.width(), 100000), Qt::TextWordWrap, drawn);
        EXPECT_LE(wrapped.width(), label.width()) << "the text is cut at the box's edge";
        EXPECT_LE(wrapped.height(), label.height()) << "the text is cut at the box's foot";
        EXPECT_TRUE(wraps);
        QString visible = drawn;
        visible.remove(QChar(0x200B));
        EXPECT_EQ(visible, text) << "the message is shown otherwise than it is";
    }
}

// The standard error box ends a message with one full stop, also where the
// system's own text already ends in one.
TEST_F(TouchTest, ErrorBoxEndsItsMessageWithOneFullStop) {
    const struct {
        QString Message, Shown;
    } cases[] = {
        {"Cannot write to port COM5: Invalid function.", "Cannot write to port COM5: Invalid function."},
        {"Cannot read file a: No such file or directory", "Cannot read file a: No such file or directory."},
        {"the name must not hold a null character)", "the name must not hold a null character)."},
        {"Is the port there?", "Is the port there?"},
    };
    for (const auto& c : cases) {
        TBoxWatcher boxes;
        TApplication::ShowException(c.Message);
        EXPECT_EQ(boxes.Texts, std::vector<QString>{c.Shown});
    }
}
