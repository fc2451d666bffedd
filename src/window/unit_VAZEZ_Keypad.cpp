// The name box's on-screen keypad; see unit_VAZEZ_Keypad.h.
#include "unit_VAZEZ_Keypad.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "unit_VAZEZ_Scale.h"

namespace {

// The grid of the keypad in the layout's pixels: ten columns of keys 64 x 48
// (the size of a station digit) with 8 between them and around them.
constexpr int KeyWidth = 64, KeyHeight = 48, KeyGap = 8;
// Captions: a character as large as the grid's, a word smaller so that it fits its key.
constexpr int CharacterFontPixels = 27, WordFontPixels = 20;
// The keypad's ground, set apart from the green File panel above it.
const QColor KeypadGround(112, 128, 144);

// Every other printable character of ASCII, in its order; those the name rule
// refuses get no key. "_" and "." have their keys on both pages, the blank is
// the Space key.
const char16_t Punctuation[] = u"!\"#$%&'()*+,-/:;<=>?@[\\]^`{|}~";

void AddCharacter(std::vector<TKeypadKey>& keys, int row, int column, char16_t c,
                  const std::function<bool(char16_t)>& allowed) {
    if (allowed(c))
        keys.push_back({row, column, 1, QString(QChar(c)), TKeyAction::Character, c});
}

// A row of single-column character keys from column first on.
void AddRow(std::vector<TKeypadKey>& keys, int row, int first, std::u16string_view characters,
            const std::function<bool(char16_t)>& allowed) {
    for (size_t ii = 0; ii < characters.size(); ++ii)
        AddCharacter(keys, row, first + int(ii), characters[ii], allowed);
}

void AddLetterRows(std::vector<TKeypadKey>& keys, bool capitals, const std::function<bool(char16_t)>& allowed) {
    const std::u16string_view rows[] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
    const int first[] = {0, 0, 2};
    for (int r = 0; r < 3; ++r) {
        std::u16string letters(rows[r]);
        if (capitals)
            for (char16_t& c : letters) c = char16_t(c - u'a' + u'A');
        AddRow(keys, 1 + r, first[r], letters, allowed);
    }
    AddCharacter(keys, 2, 9, u'-', allowed);
    keys.push_back({3, 0, 2, QStringLiteral("Shift"), TKeyAction::Shift});
}

// The punctuation the field takes, filling rows 1 and 2 and the middle of row 3.
void AddSymbolRows(std::vector<TKeypadKey>& keys, const std::function<bool(char16_t)>& allowed) {
    int slot = 0;
    for (const char16_t c : std::u16string_view(Punctuation)) {
        if (!allowed(c) || slot >= 27)
            continue;
        const int row = 1 + slot / 10, column = row == 3 ? 2 + slot % 10 : slot % 10;
        keys.push_back({row, column, 1, QString(QChar(c)), TKeyAction::Character, c});
        ++slot;
    }
}

}  // namespace

QString KeyName(const TKeypadKey& key) {
    if (key.Action == TKeyAction::Page)
        return QStringLiteral("key_Page");
    return QStringLiteral("key_") + (key.Character == u' ' ? QStringLiteral("Space") : key.Caption);
}

std::vector<TKeypadKey> KeypadKeys(TKeypadPage page, bool capitals, const std::function<bool(char16_t)>& allowed) {
    std::vector<TKeypadKey> keys;
    AddRow(keys, 0, 0, u"1234567890", allowed);
    if (page == TKeypadPage::Letters)
        AddLetterRows(keys, capitals, allowed);
    else
        AddSymbolRows(keys, allowed);
    keys.push_back({3, 9, 1, QStringLiteral("Back"), TKeyAction::Backspace});
    const QString otherPage = page == TKeypadPage::Letters ? QStringLiteral("#+=") : QStringLiteral("abc");
    keys.push_back({4, 0, 2, otherPage, TKeyAction::Page});
    AddCharacter(keys, 4, 2, u'_', allowed);
    if (allowed(u' '))
        keys.push_back({4, 3, 4, QStringLiteral("Space"), TKeyAction::Character, u' '});
    AddCharacter(keys, 4, 7, u'.', allowed);
    keys.push_back({4, 8, 2, QStringLiteral("Close"), TKeyAction::Close});
    return keys;
}

TKeypad::TKeypad(QWidget* parent, std::function<bool(char16_t)> allowed) : QFrame(parent), Allowed(std::move(allowed)) {
    setObjectName(QStringLiteral("pnl_Keypad"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    QPalette ground = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        ground.setColor(group, QPalette::Window, KeypadGround);
    setPalette(ground);
    setAutoFillBackground(true);
    resize(LayoutPixels(KeypadDesignWidth), LayoutPixels(KeypadDesignHeight));
    hide();
}

void TKeypad::SetTarget(QWidget* target) {
    Target = target;
}

void TKeypad::Open(QPoint topLeft) {
    CurrentPage = TKeypadPage::Letters;
    Shifted = false;
    Build();
    move(topLeft);
    raise();
    show();
}

// The keys of the current page, made anew on each change of page or case.
void TKeypad::Build() {
    for (QPushButton* button : Keys)
        button->deleteLater();
    Keys.clear();
    for (const TKeypadKey& key : KeypadKeys(CurrentPage, Shifted, Allowed)) {
        // "&" would mark a shortcut in a button's caption; "&&" shows it.
        auto* button = new QPushButton(QString(key.Caption).replace(QLatin1Char('&'), QLatin1String("&&")), this);
        button->setObjectName(KeyName(key));
        // The text field keeps the focus and its cursor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setGeometry(LayoutPixels(KeyGap + key.Column * (KeyWidth + KeyGap)),
                            LayoutPixels(KeyGap + key.Row * (KeyHeight + KeyGap)),
                            LayoutPixels(key.Span * (KeyWidth + KeyGap) - KeyGap), LayoutPixels(KeyHeight));
        QFont font = button->font();
        font.setFamily(QStringLiteral("Tahoma"));
        const bool word = key.Action != TKeyAction::Character || key.Character == u' ';
        font.setPixelSize(LayoutPixels(word ? WordFontPixels : CharacterFontPixels));
        button->setFont(font);
        if (key.Action == TKeyAction::Shift) {
            button->setCheckable(true);
            button->setChecked(Shifted);
        }
        // clicked: the finger lifted on the key it went down on.
        connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
        button->show();
        Keys.push_back(button);
    }
}

void TKeypad::Press(const TKeypadKey& key) {
    switch (key.Action) {
    case TKeyAction::Character: SendKey(QChar(key.Character).toUpper().unicode(), QString(QChar(key.Character))); break;
    case TKeyAction::Backspace: SendKey(Qt::Key_Backspace, QString()); break;
    case TKeyAction::Shift:
        Shifted = !Shifted;
        Build();
        break;
    case TKeyAction::Page:
        CurrentPage = CurrentPage == TKeypadPage::Letters ? TKeypadPage::Symbols : TKeypadPage::Letters;
        Build();
        break;
    case TKeyAction::Close: hide(); break;
    }
}

// A key press and release as a keyboard gives them, so that the field's key
// filter and its editing (cursor, selection, completion) are the keyboard's.
void TKeypad::SendKey(int key, const QString& text) {
    if (!Target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(Target, &release);
}

// A tap between the keys is the keypad's: it reaches no panel behind it.
void TKeypad::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void TKeypad::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
