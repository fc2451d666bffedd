// unit_VAZEZ: the schedule grid: its cell tables, the cell clicks, the pop-up
// editors' choices, scrolling and clearing; see unit_VAZEZ.h.
#include "unit_VAZEZ.h"

#include <algorithm>

#include "ui_frm_VAZEZ.h"
#include "unit_File.h"
#include "unit_VAZEZ_Internal.h"

using unit_VAZEZ_Internal::Q;
using unit_VAZEZ_Internal::U;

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

// The row (1 to 10) whose cell in the table is the clicked one; 0 for none.
int FindRow(TPanel* const cells[], QObject* Sender) {
    for (int r = 1; r <= GridRows; ++r)
        if (cells[r] == Sender)
            return r;
    return 0;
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

}  // namespace

// ---------------------------------------------------------------- grid

void ShowPrg(int P) {
    // The ten rows never reach past entry 255.
    P = std::clamp(P, 1, PrgTopMax);
    for (int r = 1; r <= GridRows; ++r) {
        // A start-up that failed before the tables were filled leaves the layout's cells as they are.
        if (!pnlNum[r] || !pnlType[r] || !pnlPCNum[r] || !pnlHH[r] || !pnlMM[r] || !pnlSS[r] || !pnlms[r])
            continue;
        pnlNum[r]->setText(Q(unit_File::FormatNum(P + r - 1, 3)));
        const unit_File::TProgram& entry = unit_File::Prg[unit_File::StrToInt(U(pnlNum[r]->text()))];
        pnlType[r]->setText(Q(entry.PCType));
        pnlPCNum[r]->setText(Q(entry.PCNum));
        pnlHH[r]->setText(Q(entry.HH));
        pnlMM[r]->setText(Q(entry.MM));
        pnlSS[r]->setText(Q(entry.SS));
        pnlms[r]->setText(Q(entry.ms));
    }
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

// The time editors open only on a row whose type carries a time; a text no
// type has (from a hand-edited file) lets them open too, as the guard only
// turns away the types without a time.
bool RowTakesTime(int r) {
    const QString type = pnlType[r]->text();
    if (type.isEmpty()) return false;
    const unit_File::TPrgType* row = unit_File::FindPrgType(type.toStdU16String());
    return row == nullptr || row->Timed;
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
    return unit_File::StrToInt(U(pnlNum[SelectNum]->text()));
}

void Tfrm_VAZEZ::TimeChange(TComboBox* editor, TPanel* const cells[], unit_File::TPrgTimeField field) {
    // A choice from the keyboard before any cell was clicked has no row to go to.
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const int SetNum = SelectedEntry();
    cells[SelectNum]->setText(editor->currentText());
    unit_File::SetPrgTime(SetNum, field, U(cells[SelectNum]->text()));
    editor->hide();
}

void Tfrm_VAZEZ::cmb_HHChange(QObject*) { TimeChange(ui->cmb_HH, pnlHH, unit_File::TPrgTimeField::HH); }
void Tfrm_VAZEZ::cmb_MMChange(QObject*) { TimeChange(ui->cmb_MM, pnlMM, unit_File::TPrgTimeField::MM); }
void Tfrm_VAZEZ::cmb_SSChange(QObject*) { TimeChange(ui->cmb_SS, pnlSS, unit_File::TPrgTimeField::SS); }
void Tfrm_VAZEZ::cmb_msChange(QObject*) { TimeChange(ui->cmb_ms, pnlms, unit_File::TPrgTimeField::ms); }

void Tfrm_VAZEZ::cmb_TypeChange(QObject*) {
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const int SetNum = SelectedEntry();
    pnlType[SelectNum]->setText(ui->cmb_Type->currentText());
    unit_File::SetPrgType(SetNum, U(pnlType[SelectNum]->text()));
    ui->cmb_Type->hide();
    COPCNum();
}

void Tfrm_VAZEZ::cmb_SubChange(QObject*) {
    if (SelectNum < 1 || SelectNum > GridRows)
        return;
    ShowOutcome({});
    const QString choice = ui->cmb_Sub->currentText();
    if (choice == QStringLiteral("Ins"))
        unit_File::InsPrg(SelectedEntry());
    if (choice == QStringLiteral("Del"))
        unit_File::DelPrg(SelectedEntry());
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
    unit_File::ClearPrg();
    ShowPrg(1);
    ui->cmb_File->setCurrentIndex(-1);
    ui->cmb_File->clearEditText();
}
