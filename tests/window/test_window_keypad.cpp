// The name box's on-screen keypad as an operator with no keyboard meets it, and
// taps on controls that lie on a panel whose free area closes it.
#include <QFile>

#include "unit_File.h"
#include "unit_VAZEZ_Keypad.h"
#include "window_fixture.h"

namespace {

bool NameAllows(char16_t c) { return unit_File::IsScheduleNameAllowed(std::u16string(1, c)); }

QString TypedBy(const std::vector<TKeypadKey>& keys) {
    QString typed;
    for (const TKeypadKey& key : keys)
        if (key.Action == TKeyAction::Character) typed += QChar(key.Character);
    return typed;
}

}  // namespace

TEST(KeypadKeys, OfferWhatANameMayHoldAndNothingItRefuses) {
    const QString letters = TypedBy(KeypadKeys(TKeypadPage::Letters, false, NameAllows));
    const QString capitals = TypedBy(KeypadKeys(TKeypadPage::Letters, true, NameAllows));
    const QString symbols = TypedBy(KeypadKeys(TKeypadPage::Symbols, false, NameAllows));
    for (const QString& wanted :
         {QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-_. "), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")})
        for (const QChar c : wanted)
            EXPECT_TRUE(letters.contains(c) || capitals.contains(c)) << "no key for " << QString(c).toStdString();
    for (const QChar c : QStringLiteral("!#$%&'()+,;=@[]^`{}~"))
        EXPECT_TRUE(symbols.contains(c)) << "no key for " << QString(c).toStdString();
    for (const QString& page : {letters, capitals, symbols})
        for (const QChar c : page)
            EXPECT_TRUE(NameAllows(c.unicode())) << "a key for the refused " << QString(c).toStdString();
}

TEST(KeypadKeys, FollowTheRuleTheyAreGivenAndKeepTheirPlaces) {
    // A rule that refuses more: its characters get no key, the others keep their places.
    const auto strict = [](char16_t c) { return c != u'q' && c != u'5' && c != u'#' && NameAllows(c); };
    for (const TKeypadPage page : {TKeypadPage::Letters, TKeypadPage::Symbols}) {
        SCOPED_TRACE(int(page));
        const std::vector<TKeypadKey> all = KeypadKeys(page, false, NameAllows);
        const std::vector<TKeypadKey> fewer = KeypadKeys(page, false, strict);
        const QString typed = TypedBy(fewer);
        EXPECT_FALSE(typed.contains('q') || typed.contains('5') || typed.contains('#'));
        // Letters and digits keep their places; the other characters close up, in their order.
        for (const TKeypadKey& key : fewer) {
            const auto same = std::find_if(all.begin(), all.end(), [&](const TKeypadKey& k) { return k.Caption == key.Caption; });
            ASSERT_NE(same, all.end());
            if (page == TKeypadPage::Letters || key.Row == 0) {
                EXPECT_EQ(same->Row * 10 + same->Column, key.Row * 10 + key.Column) << key.Caption.toStdString();
            }
        }
        QString expected = TypedBy(all);
        expected.remove('q').remove('5').remove('#');
        EXPECT_EQ(typed, expected);
        // Every key inside the grid of 5 rows of 10 columns, none over another.
        bool taken[5][10] = {};
        for (const TKeypadKey& key : all) {
            ASSERT_TRUE(key.Row >= 0 && key.Row < 5 && key.Column >= 0 && key.Column + key.Span <= 10) << key.Caption.toStdString();
            for (int c = key.Column; c < key.Column + key.Span; ++c) {
                EXPECT_FALSE(taken[key.Row][c]) << key.Caption.toStdString() << " lies over another key";
                taken[key.Row][c] = true;
            }
        }
        for (const TKeyAction action : {TKeyAction::Page, TKeyAction::Backspace, TKeyAction::Close})
            EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const TKeypadKey& k) { return k.Action == action; }), 1);
    }
}

class KeypadTest : public WindowTest {
protected:
    QLineEdit* Field() { return Editor("cmb_File")->lineEdit(); }
    TKeypad* Keypad() { return Get<TKeypad>("pnl_Keypad"); }
    QPushButton* Key(const QString& name) {
        QPushButton* key = Keypad()->findChild<QPushButton*>(QStringLiteral("key_") + name);
        if (!key) ADD_FAILURE() << "no key " << name.toStdString();
        return key;
    }
    // Opens the File panel and taps its name box's text field.
    void OpenKeypad() {
        Click(Button("btn_File"));
        Click(Field());
        ASSERT_TRUE(Keypad()->isVisible());
    }
    // Taps keys by name, each as a press and a release on it.
    void Tap(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            QPushButton* key = Key(QString::fromLatin1(name));
            ASSERT_TRUE(key);
            Click(key);
            QCoreApplication::processEvents();  // a change of page or case makes its keys anew
        }
    }
    QRect OnWindow(QWidget* control) { return QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()); }
};

TEST_F(KeypadTest, ATapOnTheNameBoxShowsItClearOfTheNameBoxWriteAndRead) {
    EXPECT_FALSE(Keypad()->isVisible());
    Click(Button("btn_File"));
    EXPECT_FALSE(Keypad()->isVisible()) << "shown before the name box was tapped";
    // The list button opens the list, not the keypad.
    QComboBox* box = Editor("cmb_File");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 10, box->height() / 2));
    box->hidePopup();
    EXPECT_FALSE(Keypad()->isVisible());
    Click(Field());
    ASSERT_TRUE(Keypad()->isVisible());
    const QRect keypad = OnWindow(Keypad());
    EXPECT_TRUE(form->rect().contains(keypad)) << "reaches past the window";
    for (const char* name : {"cmb_File", "btn_Write", "btn_Read"})
        EXPECT_FALSE(keypad.intersects(OnWindow(Get<QWidget>(name)))) << "covers " << name;
    // Finger-sized: the keys are the station digits' 64 x 48, the grid's text size.
    EXPECT_EQ(Key("q")->size(), QSize(64, 48));
    EXPECT_EQ(Key("q")->font().pixelSize(), 27);
    EXPECT_EQ(Keypad()->width(), Panel("pnl_File")->width());
}

TEST_F(KeypadTest, KeysTypeANameThatWriteSaves) {
    OpenKeypad();
    Field()->clear();
    Tap({"Shift", "P", "Shift", "l", "a", "n", "Space", "x", "Back", "Page", "#", "Page", "-", "7", "_", "."});
    EXPECT_EQ(Field()->text(), "Plan #-7_.");
    // "&" is drawn on its key, not taken for a shortcut mark, and types itself.
    Tap({"Page"});
    const QImage drawn = Key("&")->grab().toImage();
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (const QRgb p = drawn.pixel(x, y); qAlpha(p) == 255 && std::max({qRed(p), qGreen(p), qBlue(p)}) < 100) ++dark;
    EXPECT_GT(dark, 10) << "no caption on the & key";
    Tap({"&", "Back", "Page"});
    EXPECT_TRUE(Field()->hasFocus() || !QApplication::focusWidget()) << "a key took the focus";
    Tap({"Back", "Back"});
    SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
    Click(Button("btn_Write"));
    EXPECT_FALSE(Panel("pnl_File")->isVisible());
    EXPECT_FALSE(Keypad()->isVisible()) << "the keypad outlives the File panel";
    QFile saved(Q(unit_File::App.Path) + "Plan #-7.DOV");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no file Plan #-7.DOV";
    EXPECT_TRUE(saved.readAll().startsWith("PC,,08,30,15,25\r\n"));
}

TEST_F(KeypadTest, AKeyActsOnReleaseOnItSoAFlickTypesNothing) {
    OpenKeypad();
    Field()->setText("A");
    QPushButton* q = Key("q");
    QPushButton* w = Key("w");
    QTest::mousePress(q, Qt::LeftButton);
    EXPECT_EQ(Field()->text(), "A") << "typed on the press";
    QMouseEvent move(QEvent::MouseMove, q->mapFromGlobal(w->mapToGlobal(w->rect().center())), w->mapToGlobal(w->rect().center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(q, &move);
    QTest::mouseRelease(q, Qt::LeftButton, {}, q->mapFromGlobal(w->mapToGlobal(w->rect().center())));
    EXPECT_EQ(Field()->text(), "A") << "a flick from q to w typed";
    Click(q);
    EXPECT_EQ(Field()->text(), "Aq");
}

TEST_F(KeypadTest, TheKeyboardStillTypesAndRefusesAsBefore) {
    OpenKeypad();
    Field()->clear();
    QTest::keyClicks(Field(), "ab/c:d");
    EXPECT_EQ(Field()->text(), "abcd");
    Tap({"e"});
    QTest::keyClicks(Field(), "f");
    EXPECT_EQ(Field()->text(), "abcdef");
}

TEST_F(KeypadTest, ItClosesWithItsKeyAndWithTheFilePanel) {
    const struct {
        const char* How;
        std::function<void()> Close;
        bool PanelStays;
    } ways[] = {
        {"Close key", [this] { Tap({"Close"}); }, true},
        {"the panel's free area", [this] { QTest::mouseClick(Panel("pnl_File"), Qt::LeftButton, {}, QPoint(400, 100)); }, false},
        {"Read", [this] { Click(Button("btn_Read")); }, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.How);
        OpenKeypad();
        // A tap between the keys is the keypad's: the File panel stays open.
        QTest::mouseClick(Keypad(), Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(Panel("pnl_File")->isVisible()) << "a tap on the keypad closed the File panel";
        way.Close();
        EXPECT_FALSE(Keypad()->isVisible());
        EXPECT_EQ(Panel("pnl_File")->isVisible(), way.PanelStays);
        if (way.PanelStays) Click(Panel("pnl_File"));
        // Opened again, it starts on the letters page in small letters.
        OpenKeypad();
        EXPECT_EQ(Keypad()->Page(), TKeypadPage::Letters);
        EXPECT_FALSE(Keypad()->Capitals());
        Click(Panel("pnl_File"));
    }
}

// A tap on a disabled control (a station digit of the "All" style, any control
// made disabled) reaches the panel behind it in Qt: it must do nothing there.
TEST_F(KeypadTest, ATapOnADisabledControlOfAPanelLeavesThePanelOpen) {
    for (const char* panelName : {"pnl_Comm", "pnl_File"}) {
        SCOPED_TRACE(panelName);
        TPanel* panel = Panel(panelName);
        Click(Button(panelName == std::string("pnl_Comm") ? "btn_Comm" : "btn_File"));
        ASSERT_TRUE(panel->isVisible());
        for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible()) continue;
            SCOPED_TRACE(control->objectName().toStdString());
            const bool wasEnabled = control->isEnabled();
            control->setEnabled(false);
            Click(control);
            EXPECT_TRUE(panel->isVisible()) << "a tap on the disabled control closed the panel";
            control->setEnabled(wasEnabled);
        }
        // The progress bar takes no tap of its own: still no free area.
        if (panelName == std::string("pnl_Comm")) {
            Click(Get<QWidget>("pbar_Send"));
            EXPECT_TRUE(panel->isVisible()) << "a tap on the progress bar closed the panel";
        }
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(400, 130));
        EXPECT_FALSE(panel->isVisible()) << "a tap on the free area left it open";
    }
}
