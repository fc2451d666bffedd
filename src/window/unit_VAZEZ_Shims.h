// The few toolkit pieces the window needs that Qt does not have as such: a panel
// that takes a click, a label that takes a double-click, a picture that takes a
// click, a drop-down list that says when its list closes, and the finger-sized
// style. The application object is in unit_VAZEZ_Application.h.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProxyStyle>

// A panel with a centred caption (its text) and, in the layout, a raised border.
// A click is a press and a release of the left button on its free area; a
// press on a control it holds, enabled or not, is never the panel's click.
class TPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Pressed = false;
};

// A picture that takes a click (img_Quit).
class TImage : public TPanel {
    Q_OBJECT
public:
    using TPanel::TPanel;
};

// A label that reports a double-click (lb_File).
class TLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A drop-down list that reports its list closing (closeUp), with or without a
// choice, and every key released while it has the focus (keyUp). A choice is
// QComboBox::activated: a pick in the open list, the same item included, or an
// arrow key; setting the selection from code reports nothing.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void closeUp();
    void keyUp(int key, Qt::KeyboardModifiers shift);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListClosed();
    // Makes the list finger-sized the first time it opens (not at start-up).
    void PrepareList();
    // Widens the list, not the box, to the whole text of its widest item.
    void FitListToItems();
    bool ListOpen = false;
    bool ListPrepared = false;
};

// Fusion sized for a finger: a drop-down list opens under its box as a list of
// about ten items that scrolls, not as a column taller than the screen; scroll
// bars are 40 px wide with arrows and thumb at least 40 px long; an editable
// combo box (the name box) has a 48 px drop-down button.
class TTouchStyle : public QProxyStyle {
    Q_OBJECT
public:
    TTouchStyle();
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    // A button's caption keeps a margin to its edges (TouchCaptionMargin): where
    // it would not, it is drawn in a smaller font.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// The touch sizes, for the style and its tests; on a screen smaller than the
// layout they are drawn at its factor (LayoutPixels).
inline constexpr int TouchListItems = 10;
inline constexpr int TouchItemHeight = 48;
inline constexpr int TouchScrollBarExtent = 40;
inline constexpr int TouchDropDownButton = 48;
// The least room, in screen pixels, between a button's caption and either side
// of the button; at least 3 also on a small screen.
inline constexpr int TouchCaptionMargin = 3;
