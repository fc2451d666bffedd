// unit_VAZEZ: the main window, its creation, the schedule grid with its pop-up
// editors, and the File and Comm panels.
#include "unit_VAZEZ.h"

#include <QCollator>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QTime>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "platform/clock.h"
#include "ui_frm_VAZEZ.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_VAZEZ_Scale.h"

TPanel* pnlNum[GridRows + 1];
TPanel* pnlType[GridRows + 1];
TPanel* pnlPCNum[GridRows + 1];
TPanel* pnlHH[GridRows + 1];
TPanel* pnlMM[GridRows + 1];
TPanel* pnlSS[GridRows + 1];
TPanel* pnlms[GridRows + 1];
TPanel* pnlSNum[StationSlots + 1];
int SelectNum = 0;
int SelectSNum = 0;

namespace {

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

std::u16string U(const QString& text) {
    return text.toStdU16String();
}

TPanel** const CellTables[] = {pnlNum, pnlType, pnlPCNum, pnlHH, pnlMM, pnlSS, pnlms};
const char* const CellPrefixes[] = {"pnl_Num", "pnl_Type", "pnl_PCNum", "pnl_HH", "pnl_MM", "pnl_SS", "pnl_ms"};

// The row (1 to 10) whose cell in the table is the clicked one; 0 for none.
int FindRow(TPanel* const cells[], QObject* Sender) {
    for (int r = 1; r <= GridRows; ++r)
        if (cells[r] == Sender)
            return r;
    return 0;
}

void FillList(QComboBox* list, int count, int digits) {
    list->clear();
    for (int ii = 0; ii < count; ++ii)
        list->addItem(Q(FormatNum(ii, digits)));
}

// Selects the first item equal to the text, ignoring letter case; none when no item is.
void SelectItemIgnoringCase(QComboBox* list, const QString& text) {
    for (int ii = 0; ii < list->count(); ++ii) {
        if (QString::compare(list->itemText(ii), text, Qt::CaseInsensitive) == 0) {
            list->setCurrentIndex(ii);
            return;
        }
    }
    list->setCurrentIndex(-1);
}

// The name box as SetEvent fills it: new items replace the list and leave its text empty.
class TNameBoxOfCombo : public TNameBox {
public:
    explicit TNameBoxOfCombo(QComboBox* box) : Box(box) {}
    void Clear() override {
        Box->clear();
        Box->clearEditText();
    }
    void AddItem(const std::u16string& item) override {
        Box->addItem(Q(item));
        // Qt selects the first item added to an empty list; the name box does not.
        Box->setCurrentIndex(-1);
        Box->clearEditText();
    }

private:
    QComboBox* Box;
};

// A handler as the window binds it: what leaves it is shown in the standard
// error box at the handler's edge and never unwinds through Qt's event delivery.
template <class THandler>
auto Guarded(THandler handler) {
    // Qt hands a lambda that takes any arguments all of the signal's; pass on only those it takes.
    return [handler](auto... args) {
        TApplication::RunHandler([&] {
            if constexpr (std::is_invocable_v<THandler, decltype(args)...>)
                handler(args...);
            else
                handler();
        });
    };
}

TScrollCode ScrollCodeOf(int action, bool sliderDown) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: return TScrollCode::scLineDown;
        case QAbstractSlider::SliderSingleStepSub: return TScrollCode::scLineUp;
        case QAbstractSlider::SliderPageStepAdd: return TScrollCode::scPageDown;
        case QAbstractSlider::SliderPageStepSub: return TScrollCode::scPageUp;
        case QAbstractSlider::SliderToMinimum: return TScrollCode::scTop;
        case QAbstractSlider::SliderToMaximum: return TScrollCode::scBottom;
        default: return sliderDown ? TScrollCode::scTrack : TScrollCode::scPosition;
    }
}

}  // namespace

// ---------------------------------------------------------------- grid

void ShowPrg(int P) {
    // The ten rows never reach past entry 255.
    P = std::clamp(P, 1, PrgTopMax);
    for (int r = 1; r <= GridRows; ++r) {
        // A start-up that failed before the tables were filled leaves the layout's cells as they are.
        if (!pnlNum[r] || !pnlType[r] || !pnlPCNum[r] || !pnlHH[r] || !pnlMM[r] || !pnlSS[r] || !pnlms[r])
            continue;
        pnlNum[r]->setText(Q(FormatNum(P + r - 1, 3)));
        const TProgram& entry = Prg[StrToInt(U(pnlNum[r]->text()))];
        pnlType[r]->setText(Q(entry.PCType));
        pnlPCNum[r]->setText(Q(entry.PCNum));
        pnlHH[r]->setText(Q(entry.HH));
        pnlMM[r]->setText(Q(entry.MM));
        pnlSS[r]->setText(Q(entry.SS));
        pnlms[r]->setText(Q(entry.ms));
    }
}

std::vector<std::u16string> ScheduleFileNames(const std::u16string& directory) {
    // Case in "*.DOV" is matched as the file system matches it.
    QDir::Filters filters = QDir::Files;
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
        filters |= QDir::CaseSensitive;
    QStringList names = QDir(Q(directory)).entryList({QStringLiteral("*.DOV")}, filters, QDir::NoSort);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    std::vector<std::u16string> result;
    result.reserve(names.size());
    for (const QString& name : names)
        result.push_back(U(name));
    return result;
}

// ---------------------------------------------------------------- creation

namespace {

// Every font is Tahoma; the layout gives each control's character height in
// pixels as its fontPixels. A font of its own rather than a style sheet per
// control: style sheets put every control under the style-sheet style, which
// polishes each one again and slows the start-up by half.
// Each control before the one that holds it, the window last: a control whose
// own font is set keeps it when its holder's font changes, so every control
// takes one font change rather than the window's and then its own.
void ApplyLayoutFonts(QWidget* window) {
    QList<QWidget*> controls = window->findChildren<QWidget*>();  // every holder before what it holds
    std::reverse(controls.begin(), controls.end());
    controls.append(window);
    for (QWidget* control : controls) {
        const QVariant pixels = control->property("fontPixels");
        if (!pixels.isValid())
            continue;
        QFont font = control->font();
        font.setFamily(QStringLiteral("Tahoma"));
        font.setPixelSize(pixels.toInt());
        control->setFont(font);
    }
}

// A disabled panel's controls drawn in their normal colours, text and borders,
// as the original toolkit draws them, where Qt greys the text to about 1.5:1 on aqua.
void KeepColoursWhenDisabled(QWidget* panel) {
    QPalette palette = panel->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
    }
    panel->setPalette(palette);
}

// A station digit in the "All" style is disabled and shows "F" on fuchsia:
// dark enough to read (about 4.7:1), still apart from the black of "One".
const QColor DisabledDigitText(40, 40, 40);

}  // namespace

Tfrm_VAZEZ::Tfrm_VAZEZ(QWidget* parent)
    // No border of the system's. The flags are given before the controls exist:
    // set afterwards, they make Qt polish every control again.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::frm_VAZEZ>()), TransferView(*this) {
    Q_INIT_RESOURCE(VAZ_EZ);
    ui->setupUi(this);
    // The layout needs the setup panel with its margin on both sides, and the
    // window's design height; a smaller screen area draws all of it smaller.
    const QSize layout(ui->pnl_Setup->width() + 2 * ui->pnl_Setup->x(), height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        ScaleLayout(this, layout, screen->availableGeometry().size());
    ApplyLayoutFonts(this);
    // While a File or Comm panel is open the grid stays legible.
    KeepColoursWhenDisabled(ui->pnl_Setup);
    for (TPanel* digit : {ui->pnl_SNum01, ui->pnl_SNum02, ui->pnl_SNum03, ui->pnl_SNum04}) {
        QPalette palette = digit->palette();
        palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledDigitText);
        digit->setPalette(palette);
    }
    // The whole screen, also where no window manager maximises.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    ui->pnl_Top->installEventFilter(this);
    PlaceRightAligned();
    BindEvents();
    TApplication::RunHandler([this] { FormCreate(); });
}

Tfrm_VAZEZ::~Tfrm_VAZEZ() {
    // The tables outlive the window only as empty slots.
    for (TPanel** table : CellTables)
        std::fill(table, table + GridRows + 1, nullptr);
    std::fill(std::begin(pnlSNum), std::end(pnlSNum), nullptr);
}

void Tfrm_VAZEZ::BindEvents() {
    connect(ui->img_Quit, &TPanel::clicked, this, Guarded([this] { img_QuitClick(ui->img_Quit); }));
    connect(ui->lb_File, &TLabel::doubleClicked, this, Guarded([this] { lb_FileDblClick(ui->lb_File); }));

    using TCellClick = void (Tfrm_VAZEZ::*)(QObject*);
    const struct {
        const char* Prefix;
        TCellClick Click;
    } cellClicks[] = {{"pnl_Num", &Tfrm_VAZEZ::pnl_NumClick}, {"pnl_Type", &Tfrm_VAZEZ::pnl_TypeClick},
                      {"pnl_HH", &Tfrm_VAZEZ::pnl_HHClick},   {"pnl_MM", &Tfrm_VAZEZ::pnl_MMClick},
                      {"pnl_SS", &Tfrm_VAZEZ::pnl_SSClick},   {"pnl_ms", &Tfrm_VAZEZ::pnl_msClick}};
    for (const auto& column : cellClicks) {
        for (int r = 1; r <= GridRows; ++r) {
            TPanel* cell = findChild<TPanel*>(QString::fromLatin1(column.Prefix) + Q(FormatNum(r, 2)));
            if (cell)
                connect(cell, &TPanel::clicked, this, Guarded([this, cell, click = column.Click] { (this->*click)(cell); }));
        }
    }

    using TEditorEvent = void (Tfrm_VAZEZ::*)(QObject*);
    const struct {
        TComboBox* Editor;
        TEditorEvent Change;
        TEditorEvent CloseUp;
    } editors[] = {
        {ui->cmb_Sub, &Tfrm_VAZEZ::cmb_SubChange, &Tfrm_VAZEZ::cmb_SubCloseUp},
        {ui->cmb_Type, &Tfrm_VAZEZ::cmb_TypeChange, &Tfrm_VAZEZ::cmb_TypeCloseUp},
        {ui->cmb_HH, &Tfrm_VAZEZ::cmb_HHChange, &Tfrm_VAZEZ::cmb_HHCloseUp},
        {ui->cmb_MM, &Tfrm_VAZEZ::cmb_MMChange, &Tfrm_VAZEZ::cmb_MMCloseUp},
        {ui->cmb_SS, &Tfrm_VAZEZ::cmb_SSChange, &Tfrm_VAZEZ::cmb_SSCloseUp},
        {ui->cmb_ms, &Tfrm_VAZEZ::cmb_msChange, &Tfrm_VAZEZ::cmb_msCloseUp},
        {ui->cmb_SNum, &Tfrm_VAZEZ::cmb_SNumChange, &Tfrm_VAZEZ::cmb_SNumCloseUp},
    };
    for (const auto& e : editors) {
        connect(e.Editor, &QComboBox::activated, this, Guarded([this, e] { (this->*e.Change)(e.Editor); }));
        connect(e.Editor, &TComboBox::closeUp, this, Guarded([this, e] { (this->*e.CloseUp)(e.Editor); }));
    }
    connect(ui->cmb_Sub, &TComboBox::keyUp, this,
            Guarded([this](int key, Qt::KeyboardModifiers shift) { cmb_SubKeyUp(ui->cmb_Sub, key, shift); }));

    connect(ui->sb_Prg, &QAbstractSlider::actionTriggered, this, Guarded([this](int action) {
        int pos = ui->sb_Prg->sliderPosition();
        sb_PrgScroll(ui->sb_Prg, ScrollCodeOf(action, ui->sb_Prg->isSliderDown()), pos);
        if (pos != ui->sb_Prg->sliderPosition())
            ui->sb_Prg->setSliderPosition(pos);
    }));
    connect(ui->sb_Prg, &QAbstractSlider::sliderReleased, this, Guarded([this] {
        int pos = ui->sb_Prg->value();
        sb_PrgScroll(ui->sb_Prg, TScrollCode::scPosition, pos);
    }));

    connect(ui->btn_File, &QPushButton::clicked, this, Guarded([this] { btn_FileClick(ui->btn_File); }));
    connect(ui->btn_Comm, &QPushButton::clicked, this, Guarded([this] { btn_CommClick(ui->btn_Comm); }));
    connect(ui->pnl_File, &TPanel::clicked, this, Guarded([this] { pnl_FileClick(ui->pnl_File); }));
    connect(ui->btn_Read, &QPushButton::clicked, this, Guarded([this] { btn_ReadClick(ui->btn_Read); }));
    connect(ui->btn_Write, &QPushButton::clicked, this, Guarded([this] { btn_WriteClick(ui->btn_Write); }));
    ui->cmb_File->installEventFilter(this);
    if (QLineEdit* edit = ui->cmb_File->lineEdit())
        edit->installEventFilter(this);

    for (TPanel* digit : {ui->pnl_SNum01, ui->pnl_SNum02, ui->pnl_SNum03, ui->pnl_SNum04})
        connect(digit, &TPanel::clicked, this, Guarded([this, digit] { pnl_SNumClick(digit); }));
    connect(ui->cmb_Comm, &QComboBox::activated, this, [this] { ChosenPort = ui->cmb_Comm->currentText(); });
    connect(ui->pnl_Comm, &TPanel::clicked, this, Guarded([this] { pnl_CommClick(ui->pnl_Comm); }));
    connect(ui->btn_Send, &QPushButton::clicked, this, Guarded([this] { btn_SendClick(ui->btn_Send); }));
    connect(ui->btn_SendStyle, &QPushButton::clicked, this, Guarded([this] { btn_SendStyleClick(ui->btn_SendStyle); }));
}

void Tfrm_VAZEZ::FormCreate() {
    // The status record, with the screen in its own pixels (the desktop's scale
    // undone, as a program aware of each monitor's resolution sees it).
    std::vector<std::u16string> args;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype ii = 1; ii < arguments.size(); ++ii)
        args.push_back(U(arguments[ii]));
    QSize screen, area;
    qreal pixelRatio = 1;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->size();
        area = primary->availableGeometry().size();
        pixelRatio = primary->devicePixelRatio();
    }
    SetAppStatus(args, qRound(screen.width() * pixelRatio), qRound(screen.height() * pixelRatio));

    // The setup panel centred on the screen in the window's own (logical) pixels,
    // at the layout's factor; the File and Comm panels over it, hidden. A task
    // bar at the side narrows the window: the panel then keeps inside it.
    const int setupW = ui->pnl_Setup->width();
    ui->pnl_Setup->move(std::clamp((screen.width() - setupW) / 2, 0, std::max(0, area.width() - setupW)), LayoutPixels(8));
    ui->pnl_File->move(ui->pnl_Setup->x(), (ui->pnl_Setup->height() - ui->pnl_File->height()) / 2);
    ui->pnl_File->hide();
    ui->pnl_Comm->move(ui->pnl_Setup->x(), ui->pnl_File->y());
    ui->pnl_Comm->hide();

    // The ports found, at most nine, and "Not Comm" last.
    CommPortSearch();
    FillPortList();

    // The fixed line settings, as dov send uses them too.
    CommSetLineDefaults();

    // The version, under the title.
    ui->lb_Version->setText(QStringLiteral("Version: ") + Q(App.Version));

    // The cell tables, by name: the number column shows 001 to 010, the others start empty.
    for (int ii = 1; ii <= GridRows; ++ii) {
        for (size_t column = 0; column < std::size(CellTables); ++column) {
            const QString name = QString::fromLatin1(CellPrefixes[column]) + Q(FormatNum(ii, 2));
            TPanel* cell = findChild<TPanel*>(name);
            if (!cell)
                throw std::runtime_error("The window layout has no grid cell " + name.toStdString());
            CellTables[column][ii] = cell;
            cell->setText(column == 0 ? Q(FormatNum(ii, 3)) : QString());
        }
    }

    // The station digit panels; slots 5 and 6 find none.
    for (int ii = 1; ii <= StationSlots; ++ii) {
        pnlSNum[ii] = findChild<TPanel*>(QStringLiteral("pnl_SNum") + Q(FormatNum(ii, 2)));
        if (pnlSNum[ii])
            pnlSNum[ii]->setText(QStringLiteral("0"));
    }

    // The editors' lists: Ins/Del, the types, hours, minutes, seconds, hundredths, station digits.
    ui->cmb_Sub->clear();
    ui->cmb_Sub->addItems({QStringLiteral("Ins"), QStringLiteral("Del")});
    ui->cmb_Sub->setCurrentIndex(0);
    ui->cmb_Type->clear();
    ui->cmb_Type->addItems({QString(), QStringLiteral("PC"), QStringLiteral("SPC"), QStringLiteral("CO")});
    ui->cmb_Type->setCurrentIndex(-1);
    FillList(ui->cmb_HH, 24, 2);
    ui->cmb_HH->setCurrentIndex(0);
    FillList(ui->cmb_MM, 60, 2);
    ui->cmb_MM->setCurrentIndex(0);
    FillList(ui->cmb_SS, 60, 2);
    ui->cmb_SS->setCurrentIndex(0);
    FillList(ui->cmb_ms, 100, 2);
    ui->cmb_ms->setCurrentIndex(0);
    FillList(ui->cmb_SNum, 10, 1);
    ui->cmb_SNum->addItems({"A", "B", "C", "D", "E", "F"});
    ui->cmb_SNum->setCurrentIndex(0);

    // The send style starts as broadcast: "All", the digits disabled and showing F.
    ui->btn_SendStyle->setText(QStringLiteral("All"));
    for (int ii = 1; ii <= 4; ++ii) {
        pnlSNum[ii]->setEnabled(false);
        pnlSNum[ii]->setText(QStringLiteral("F"));
    }
}

bool Tfrm_VAZEZ::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        DeactivatedByOwnBox = QApplication::activeModalWidget() != nullptr;
    } else if (event->type() == QEvent::WindowActivate) {
        const bool back = DeactivatedByOwnBox;
        DeactivatedByOwnBox = false;
        // Coming back from an error box keeps the name box as the operator left it.
        if (!back)
            TApplication::RunHandler([this] { FormActivate(); });
    }
    return QWidget::event(event);
}

bool Tfrm_VAZEZ::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->pnl_Top && event->type() == QEvent::Resize) {
        PlaceRightAligned();
    } else if (event->type() == QEvent::KeyPress &&
               (watched == ui->cmb_File || watched == ui->cmb_File->lineEdit())) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1) {
            char16_t key = text.front().unicode();
            if (!cmb_FileKeyPress(watched, key))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The pictures aligned to the right edge of the title bar, right-most first;
// a hidden one leaves its place to the next.
void Tfrm_VAZEZ::PlaceRightAligned() {
    int right = ui->pnl_Top->width();
    for (TImage* picture : {ui->img_Exit, ui->img_Quit}) {
        if (picture->isHidden())
            continue;
        right -= picture->width();
        picture->setGeometry(right, 0, picture->width(), ui->pnl_Top->height());
    }
    // The outcome line fills the free area between the name and the pictures.
    const int left = ui->lb_Outcome->x();
    ui->lb_Outcome->setGeometry(left, 0, std::max(0, right - LayoutPixels(16) - left), ui->pnl_Top->height());
}

void Tfrm_VAZEZ::ShowOutcome(const QString& text) {
    ui->lb_Outcome->setText(text);
}

void Tfrm_VAZEZ::FormActivate() {
    RefreshEventList();
}

void Tfrm_VAZEZ::img_QuitClick(QObject*) {
    TApplication::Terminate();
}

void Tfrm_VAZEZ::COPCNum() {
    RenumberPrg();
    ShowPrg(ui->sb_Prg->value());
}

// ---------------------------------------------------------------- cell clicks

void Tfrm_VAZEZ::HideEditors() {
    for (TComboBox* editor : {ui->cmb_Type, ui->cmb_Sub, ui->cmb_HH, ui->cmb_MM, ui->cmb_SS, ui->cmb_ms})
        editor->hide();
}

void Tfrm_VAZEZ::OpenEditor(TComboBox* editor, TPanel* cell, int top) {
    editor->move(cell->x(), top);
    editor->show();
}

// The first steps of every cell click: the row of the clicked cell, every editor
// hidden, the row selected. 0 when the cell is not in the table.
int Tfrm_VAZEZ::SelectRow(TPanel* const cells[], QObject* Sender) {
    const int r = FindRow(cells, Sender);
    if (r == 0)
        return 0;
    HideEditors();
    SelectNum = r;
    return r;
}

void Tfrm_VAZEZ::pnl_NumClick(QObject* Sender) {
    if (const int r = SelectRow(pnlNum, Sender)) {
        OpenEditor(ui->cmb_Sub, pnlNum[r], pnlHH[r]->y());
        ui->cmb_Sub->setCurrentIndex(0);
    }
}

void Tfrm_VAZEZ::pnl_TypeClick(QObject* Sender) {
    if (const int r = SelectRow(pnlType, Sender)) {
        OpenEditor(ui->cmb_Type, pnlType[r], pnlType[r]->y());
        SelectItemIgnoringCase(ui->cmb_Type, pnlType[r]->text());
    }
}

namespace {

// The time editors open only on a row whose type carries a time.
bool RowTakesTime(int r) {
    const QString type = pnlType[r]->text();
    return !type.isEmpty() && type != QStringLiteral("SPC");
}

}  // namespace

void Tfrm_VAZEZ::TimeCellClick(TComboBox* editor, TPanel* const cells[], QObject* Sender) {
    const int r = SelectRow(cells, Sender);
    if (r == 0 || !RowTakesTime(r))
        return;
    OpenEditor(editor, cells[r], cells[r]->y());
    SelectItemIgnoringCase(editor, cells[r]->text());
}

void Tfrm_VAZEZ::pnl_HHClick(QObject* Sender) { TimeCellClick(ui->cmb_HH, pnlHH, Sender); }
void Tfrm_VAZEZ::pnl_MMClick(QObject* Sender) { TimeCellClick(ui->cmb_MM, pnlMM, Sender); }
void Tfrm_VAZEZ::pnl_SSClick(QObject* Sender) { TimeCellClick(ui->cmb_SS, pnlSS, Sender); }
void Tfrm_VAZEZ::pnl_msClick(QObject* Sender) { TimeCellClick(ui->cmb_ms, pnlms, Sender); }

// ---------------------------------------------------------------- editor choices

int Tfrm_VAZEZ::SelectedEntry() const {
    return StrToInt(U(pnlNum[SelectNum]->text()));
}

void Tfrm_VAZEZ::TimeChange(TComboBox* editor, TPanel* const cells[], TPrgTimeField field) {
    // A choice from the keyboard before any cell was clicked has no row to go to.
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const int SetNum = SelectedEntry();
    cells[SelectNum]->setText(editor->currentText());
    SetPrgTime(SetNum, field, U(cells[SelectNum]->text()));
    editor->hide();
}

void Tfrm_VAZEZ::cmb_HHChange(QObject*) { TimeChange(ui->cmb_HH, pnlHH, TPrgTimeField::HH); }
void Tfrm_VAZEZ::cmb_MMChange(QObject*) { TimeChange(ui->cmb_MM, pnlMM, TPrgTimeField::MM); }
void Tfrm_VAZEZ::cmb_SSChange(QObject*) { TimeChange(ui->cmb_SS, pnlSS, TPrgTimeField::SS); }
void Tfrm_VAZEZ::cmb_msChange(QObject*) { TimeChange(ui->cmb_ms, pnlms, TPrgTimeField::ms); }

void Tfrm_VAZEZ::cmb_TypeChange(QObject*) {
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const int SetNum = SelectedEntry();
    pnlType[SelectNum]->setText(ui->cmb_Type->currentText());
    SetPrgType(SetNum, U(pnlType[SelectNum]->text()));
    ui->cmb_Type->hide();
    COPCNum();
}

void Tfrm_VAZEZ::cmb_SubChange(QObject*) {
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const QString choice = ui->cmb_Sub->currentText();
    if (choice == QStringLiteral("Ins"))
        InsPrg(SelectedEntry());
    if (choice == QStringLiteral("Del"))
        DelPrg(SelectedEntry());
    ui->cmb_Sub->hide();
    COPCNum();
}

void Tfrm_VAZEZ::cmb_SubCloseUp(QObject*) { ui->cmb_Sub->hide(); }
void Tfrm_VAZEZ::cmb_TypeCloseUp(QObject*) { ui->cmb_Type->hide(); }
void Tfrm_VAZEZ::cmb_HHCloseUp(QObject*) { ui->cmb_HH->hide(); }
void Tfrm_VAZEZ::cmb_MMCloseUp(QObject*) { ui->cmb_MM->hide(); }
void Tfrm_VAZEZ::cmb_SSCloseUp(QObject*) { ui->cmb_SS->hide(); }
void Tfrm_VAZEZ::cmb_msCloseUp(QObject*) { ui->cmb_ms->hide(); }

void Tfrm_VAZEZ::cmb_SubKeyUp(QObject*, int, Qt::KeyboardModifiers) {
    ui->cmb_Sub->hide();
}

// ---------------------------------------------------------------- scrolling, clearing

void Tfrm_VAZEZ::sb_PrgScroll(QObject*, TScrollCode, int& ScrollPos) {
    ShowPrg(ScrollPos);
}

void Tfrm_VAZEZ::lb_FileDblClick(QObject*) {
    ShowOutcome({});
    ui->lb_File->clear();
    ui->sb_Prg->setValue(1);
    ClearPrg();
    ShowPrg(1);
    ui->cmb_File->setCurrentIndex(-1);
    ui->cmb_File->clearEditText();
}

// ---------------------------------------------------------------- File panel

void Tfrm_VAZEZ::btn_FileClick(QObject*) {
    ui->pnl_File->show();
    ui->pnl_Setup->setEnabled(false);
}

void Tfrm_VAZEZ::pnl_FileClick(QObject*) {
    ui->pnl_File->hide();
    ui->pnl_Setup->setEnabled(true);
}

void Tfrm_VAZEZ::btn_ReadClick(QObject*) {
    const std::u16string name = U(ui->cmb_File->currentText());
    // A name that is no file's (a Windows device, too long) is refused before
    // anything is opened: the panel stays open and the schedule as it was.
    if (!name.empty())
        CheckScheduleName(name, "read");
    ShowOutcome({});
    if (!name.empty())
        ReadEvent(name);
    ui->sb_Prg->setValue(1);
    ui->pnl_File->hide();
    ui->pnl_Setup->setEnabled(true);
    ui->lb_File->setText(ui->cmb_File->currentText());
    COPCNum();
}

void Tfrm_VAZEZ::btn_WriteClick(QObject*) {
    const std::u16string name = U(ui->cmb_File->currentText());
    // A failed save leaves here with its error: the panel stays open for another try.
    if (!name.empty())
        WriteEvent(name);
    ui->pnl_File->hide();
    ui->pnl_Setup->setEnabled(true);
    ui->lb_File->setText(ui->cmb_File->currentText());
    RefreshEventList();
}

bool Tfrm_VAZEZ::cmb_FileKeyPress(QObject*, char16_t& Key) {
    Key = ::cmb_FileKeyPress(Key);
    return Key != 0;
}

void Tfrm_VAZEZ::RefreshEventList() {
    // No program directory (start-up failed before it was known): not the working directory either.
    if (App.Path.empty())
        return;
    ui->flbox_Event->clear();
    for (const std::u16string& name : ScheduleFileNames(App.Path))
        ui->flbox_Event->addItem(Q(name));
    std::vector<std::u16string> listing;
    for (int ii = 0; ii < ui->flbox_Event->count(); ++ii)
        listing.push_back(U(ui->flbox_Event->item(ii)->text()));
    TNameBoxOfCombo nameBox(ui->cmb_File);
    SetEvent(nameBox, listing);
}

// ---------------------------------------------------------------- Comm panel

// cmb_Comm: the names of slots 1 to 9 that are not empty, then "Not Comm". The
// port the operator chose stays chosen while it is listed; otherwise the first
// item is, as at start-up.
void Tfrm_VAZEZ::FillPortList() {
    ui->cmb_Comm->clear();
    for (int ii = 1; ii <= CommOffered; ++ii)
        if (!CommName[ii].empty())
            ui->cmb_Comm->addItem(Q(CommName[ii]));
    ui->cmb_Comm->addItem(Q(NotComm));
    const int chosen = ChosenPort.isEmpty() ? -1 : ui->cmb_Comm->findText(ChosenPort, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (chosen < 0)
        ChosenPort.clear();  // gone: a port of the same name plugged in later may be another device
    ui->cmb_Comm->setCurrentIndex(std::max(chosen, 0));
}

void Tfrm_VAZEZ::btn_CommClick(QObject*) {
    // The ports present now: an adapter plugged in since the last look is
    // offered, one pulled out is not. The search starts from empty slots, so a
    // name left over from an earlier search is never offered.
    std::fill(std::begin(CommName), std::end(CommName), std::u16string());
    CommPortSearch();
    FillPortList();
    ui->pnl_Comm->show();
    ui->pnl_Setup->setEnabled(false);
}

void Tfrm_VAZEZ::pnl_SNumClick(QObject* Sender) {
    int i = 0;
    for (int slot = 1; slot <= 4; ++slot)
        if (pnlSNum[slot] == Sender)
            i = slot;
    if (i == 0)
        return;
    SelectSNum = i;
    ui->cmb_SNum->move(pnlSNum[i]->pos());
    ui->cmb_SNum->show();
    ui->cmb_SNum->setCurrentIndex(ui->cmb_SNum->findText(pnlSNum[i]->text(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void Tfrm_VAZEZ::cmb_SNumChange(QObject*) {
    // A choice from the keyboard before any digit was clicked has no digit to go to.
    if (SelectSNum < 1 || SelectSNum > 4)
        return;
    pnlSNum[SelectSNum]->setText(ui->cmb_SNum->currentText());
    ui->cmb_SNum->hide();
}

void Tfrm_VAZEZ::cmb_SNumCloseUp(QObject*) {
    ui->cmb_SNum->hide();
}

namespace {

// The port as the operator knows it: "COM3" rather than "\\.\COM3".
QString PortShownName(const std::u16string& portText) {
    QString path = Q(CommPortPath(portText));
    if (path.startsWith(QStringLiteral("\\\\.\\")))
        path.remove(0, 4);
    return path.isEmpty() ? Q(portText) : path;
}

// What the title bar says about a finished transfer.
QString OutcomeText(TTransferResult result, int frames, const std::u16string& portText) {
    const QString of = QStringLiteral(" of %1").arg(FrameBlocks);
    switch (result) {
    case TTransferResult::Sent:
        if (IsNotComm(portText))
            return QStringLiteral("%1%2 frames logged, no port (Not Comm), at %3")
                .arg(frames).arg(of, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        return QStringLiteral("%1%2 frames sent to %3 at %4")
            .arg(frames).arg(of, PortShownName(portText), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    case TTransferResult::Stopped: return QStringLiteral("Stopped after %1%2 frames").arg(frames).arg(of);
    case TTransferResult::SendError: return QStringLiteral("Send Error at frame %1%2").arg(frames).arg(of);
    case TTransferResult::PortError:
        if (frames == 0)
            return QStringLiteral("Nothing sent: port %1 could not be used").arg(PortShownName(portText));
        return QStringLiteral("Port %1 failed after %2%3 frames").arg(PortShownName(portText)).arg(frames).arg(of);
    case TTransferResult::EntryError: return QStringLiteral("Nothing sent: an entry cannot be encoded");
    case TTransferResult::Busy: break;
    }
    return {};
}

}  // namespace

void Tfrm_VAZEZ::btn_SendClick(QObject*) {
    // A press during a transfer is ignored by it; the running one keeps its hook and its outcome.
    if (SendRunning) {
        ::btn_SendClick(TransferView);
        return;
    }
    ShowOutcome({});
    const std::u16string portText = TransferView.CommText();
    TransferView.FramesSent = 0;
    // The picture stays fresh while the frames go out: the pauses and reply
    // waits let the window repaint at least every 50 ms. Input is still taken
    // only once per frame, so a stop click takes effect as before.
    platform::SetWaitSliceHook([] { TApplication::ProcessPaintEvents(); }, 50);
    struct TSliceHookReset {
        ~TSliceHookReset() { platform::SetWaitSliceHook(nullptr); }
    } reset;
    TTransferResult result;
    try {
        result = ::btn_SendClick(TransferView);
    } catch (const EInOutError&) {
        // The send log failed: its message goes to the error box, the title bar says how the transfer ended.
        ShowOutcome(QStringLiteral("Stopped: the send log could not be written"));
        throw;
    }
    ShowOutcome(OutcomeText(result, TransferView.FramesSent, portText));
}

void Tfrm_VAZEZ::btn_SendStyleClick(QObject*) {
    ::btn_SendStyleClick(TransferView);
}

void Tfrm_VAZEZ::pnl_CommClick(QObject*) {
    ::pnl_CommClick(TransferView);
}

// ---------------------------------------------------------------- the transfer's view

std::u16string TVAZEZTransferView::CommText() {
    return U(Form.ui->cmb_Comm->currentText());
}

std::u16string TVAZEZTransferView::SendStyle() {
    return U(Form.ui->btn_SendStyle->text());
}

void TVAZEZTransferView::SetSendStyle(const std::u16string& caption) {
    Form.ui->btn_SendStyle->setText(Q(caption));
}

void TVAZEZTransferView::SetSendStyleEnabled(bool enabled) {
    Form.ui->btn_SendStyle->setEnabled(enabled);
}

std::u16string TVAZEZTransferView::StationDigit(int slot) {
    if (slot < 1 || slot > StationSlots || !pnlSNum[slot])
        return {};
    return U(pnlSNum[slot]->text());
}

void TVAZEZTransferView::SetStationDigit(int slot, const std::u16string& caption, bool enabled) {
    if (slot < 1 || slot > StationSlots || !pnlSNum[slot])
        return;
    pnlSNum[slot]->setEnabled(enabled);
    pnlSNum[slot]->setText(Q(caption));
}

void TVAZEZTransferView::SetProgress(int position) {
    FramesSent = std::max(FramesSent, position);
    Form.ui->pbar_Send->setValue(position);
}

void TVAZEZTransferView::ProcessMessages() {
    TApplication::ProcessMessages();
}

void TVAZEZTransferView::ShowMessage(const std::u16string& text) {
    ShowMessageBox(QMessageBox::NoIcon, Q(text), &Form);
}

void TVAZEZTransferView::CloseCommPanel() {
    Form.ui->pnl_Comm->hide();
    Form.ui->pnl_Setup->setEnabled(true);
}
