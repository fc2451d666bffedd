// The on-screen keypad of the File panel's name box, for a touch screen with no
// keyboard: keys made of the window's own widgets, sized and placed in the
// layout's pixels at the window's one factor (LayoutPixels). A key acts when
// the finger lifts on it, so a flick across the keypad types nothing. Its keys
// reach the text field as key presses, through the same key filter as a real
// keyboard's.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;

// What a key does.
enum class TKeyAction { Character, Shift, Page, Backspace, Close };

// One key of a page: its row (0 to 4) and first column (0 to 9) in the keypad's
// grid, how many columns it spans, its caption, what it does and, for a
// character key, the character it types.
struct TKeypadKey {
    int Row;
    int Column;
    int Span;
    QString Caption;
    TKeyAction Action;
    char16_t Character = 0;
};

// The two pages: letters (with Shift for capitals) and the other characters.
enum class TKeypadPage { Letters, Symbols };

// The keys of a page. Only the characters for which allowed is true get a key;
// the place of one that does not stays empty.
std::vector<TKeypadKey> KeypadKeys(TKeypadPage page, bool capitals, const std::function<bool(char16_t)>& allowed);

// A key's object name: "key_" and its caption ("key_a", "key_Shift"), "key_Space", "key_Page".
QString KeyName(const TKeypadKey& key);

// The keypad's size in the layout's pixels (before the window's factor).
inline constexpr int KeypadDesignWidth = 729;
inline constexpr int KeypadDesignHeight = 288;

class TKeypad : public QFrame {
    Q_OBJECT
public:
    // allowed: whether the text field takes a character.
    TKeypad(QWidget* parent, std::function<bool(char16_t)> allowed);

    // Where the keys go: the field that receives their key presses.
    void SetTarget(QWidget* target);
    // Shows the keypad with its top left at that point of its parent, on the letters page.
    void Open(QPoint topLeft);
    TKeypadPage Page() const { return CurrentPage; }
    bool Capitals() const { return Shifted; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Build();
    void Press(const TKeypadKey& key);
    void SendKey(int key, const QString& text);

    std::function<bool(char16_t)> Allowed;
    QWidget* Target = nullptr;
    TKeypadPage CurrentPage = TKeypadPage::Letters;
    bool Shifted = false;
    std::vector<QPushButton*> Keys;
};
