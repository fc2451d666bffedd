// unit_VAZEZ: the main window's creation (layout, fonts, the handlers bound,
// FormCreate), its activation and the title bar; see unit_VAZEZ.h.
#include "unit_VAZEZ.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "ui_frm_VAZEZ.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_VAZEZ_Internal.h"
#include "unit_VAZEZ_Keypad.h"
#include "unit_VAZEZ_Scale.h"

using unit_VAZEZ_Internal::Q;
using unit_VAZEZ_Internal::U;

namespace {

TPanel** const CellTables[] = {pnlNum, pnlType, pnlPCNum, pnlHH, pnlMM, pnlSS, pnlms};
const char* const CellPrefixes[] = {"pnl_Num", "pnl_Type", "pnl_PCNum", "pnl_HH", "pnl_MM", "pnl_SS", "pnl_ms"};

void FillList(QComboBox* list, int count, int digits) {
    list->clear();
    for (int ii = 0; ii < count; ++ii)
        list->addItem(Q(unit_File::FormatNum(ii, digits)));
}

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
    // window's design height; it is drawn at the desktop's scale, and smaller
    // where the screen area is smaller.
    const QSize layout(ui->pnl_Setup->width() + 2 * ui->pnl_Setup->x(), height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        ScaleLayout(this, layout, screen->availableGeometry().size(), DesktopScale(screen));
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
    // A key is offered for the characters a schedule name may hold; what it
    // types passes the name box's key filter as a key of the keyboard would.
    Keypad = new TKeypad(ui->pnl_Workarea, [](char16_t c) { return unit_File::IsScheduleNameAllowed(std::u16string(1, c)); });
    Keypad->SetTarget(ui->cmb_File->lineEdit());
    ui->pnl_File->installEventFilter(this);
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
            TPanel* cell = findChild<TPanel*>(QString::fromLatin1(column.Prefix) + Q(unit_File::FormatNum(r, 2)));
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
    unit_File::SetAppStatus(args, qRound(screen.width() * pixelRatio), qRound(screen.height() * pixelRatio));
    PlacePanels(screen, area);

    // The ports found, at most nine, and "Not Comm" last.
    unit_COMM::CommPortSearch();
    FillPortList();

    // The fixed line settings, as dov send uses them too.
    unit_COMM::CommSetLineDefaults();

    // The version, under the title.
    ui->lb_Version->setText(QStringLiteral("Version: ") + Q(unit_File::App.Version));

    FillCellTables();
    FillEditorLists();

    // The send style starts as broadcast: "All", the digits disabled and showing F.
    ui->btn_SendStyle->setText(QStringLiteral("All"));
    for (int ii = 1; ii <= 4; ++ii) {
        pnlSNum[ii]->setEnabled(false);
        pnlSNum[ii]->setText(QStringLiteral("F"));
    }
}

// The setup panel centred on the screen in the window's own (logical) pixels,
// at the layout's factor; the File and Comm panels over it, hidden. A task
// bar at the side narrows the window: the panel then keeps inside it.
void Tfrm_VAZEZ::PlacePanels(QSize screen, QSize area) {
    const int setupW = ui->pnl_Setup->width();
    ui->pnl_Setup->move(std::clamp((screen.width() - setupW) / 2, 0, std::max(0, area.width() - setupW)), LayoutPixels(8));
    ui->pnl_File->move(ui->pnl_Setup->x(), (ui->pnl_Setup->height() - ui->pnl_File->height()) / 2);
    ui->pnl_File->hide();
    ui->pnl_Comm->move(ui->pnl_Setup->x(), ui->pnl_File->y());
    ui->pnl_Comm->hide();
}

// The cell tables, by name: the number column shows 001 to 010, the others
// start empty; then the station digit panels, where slots 5 and 6 find none.
void Tfrm_VAZEZ::FillCellTables() {
    for (int ii = 1; ii <= GridRows; ++ii) {
        for (size_t column = 0; column < std::size(CellTables); ++column) {
            const QString name = QString::fromLatin1(CellPrefixes[column]) + Q(unit_File::FormatNum(ii, 2));
            TPanel* cell = findChild<TPanel*>(name);
            if (!cell)
                throw std::runtime_error("The window layout has no grid cell " + name.toStdString());
            CellTables[column][ii] = cell;
            cell->setText(column == 0 ? Q(unit_File::FormatNum(ii, 3)) : QString());
        }
    }
    for (int ii = 1; ii <= StationSlots; ++ii) {
        pnlSNum[ii] = findChild<TPanel*>(QStringLiteral("pnl_SNum") + Q(unit_File::FormatNum(ii, 2)));
        if (pnlSNum[ii])
            pnlSNum[ii]->setText(QStringLiteral("0"));
    }
}

// The editors' lists: Ins/Del, the types, hours, minutes, seconds, hundredths, station digits.
void Tfrm_VAZEZ::FillEditorLists() {
    ui->cmb_Sub->clear();
    ui->cmb_Sub->addItems({QStringLiteral("Ins"), QStringLiteral("Del")});
    ui->cmb_Sub->setCurrentIndex(0);
    ui->cmb_Type->clear();
    ui->cmb_Type->addItem(QString());
    for (const unit_File::TPrgType& type : unit_File::PrgTypes)
        ui->cmb_Type->addItem(QString::fromLatin1(type.Name));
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
    } else if (watched == ui->cmb_File->lineEdit() && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A tap on the name box's text field (not its list button) brings up the keypad.
        ShowKeypad();
    } else if (watched == ui->pnl_File && event->type() == QEvent::Hide) {
        Keypad->hide();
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
    unit_File::RenumberPrg();
    ShowPrg(ui->sb_Prg->value());
}
