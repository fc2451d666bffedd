// unit_VAZEZ: the Comm panel (port list, station digits, send style, Send) and
// the transfer's view of the window; see unit_VAZEZ.h.
#include "unit_VAZEZ.h"

#include <QTime>

#include <algorithm>

#include "platform/clock.h"
#include "ui_frm_VAZEZ.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_VAZEZ_Internal.h"

using unit_VAZEZ_Internal::Q;
using unit_VAZEZ_Internal::U;

// ---------------------------------------------------------------- Comm panel

// cmb_Comm: the names of slots 1 to 9 that are not empty, then "Not Comm". The
// port the operator chose stays chosen while it is listed; otherwise the first
// item is, as at start-up.
void Tfrm_VAZEZ::FillPortList() {
    ui->cmb_Comm->clear();
    for (int ii = 1; ii <= unit_COMM::CommOffered; ++ii)
        if (!unit_COMM::CommName[ii].empty())
            ui->cmb_Comm->addItem(Q(unit_COMM::CommName[ii]));
    ui->cmb_Comm->addItem(Q(unit_Transfer::NotComm));
    const int chosen = ChosenPort.isEmpty() ? -1 : ui->cmb_Comm->findText(ChosenPort, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (chosen < 0)
        ChosenPort.clear();  // gone: a port of the same name plugged in later may be another device
    ui->cmb_Comm->setCurrentIndex(std::max(chosen, 0));
}

void Tfrm_VAZEZ::btn_CommClick(QObject*) {
    // The ports present now: an adapter plugged in since the last look is
    // offered, one pulled out is not. The search starts from empty slots, so a
    // name left over from an earlier search is never offered.
    std::fill(std::begin(unit_COMM::CommName), std::end(unit_COMM::CommName), std::u16string());
    unit_COMM::CommPortSearch();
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

// What the title bar says about a finished transfer.
QString OutcomeText(unit_Transfer::TTransferResult result, int frames, const std::u16string& portText) {
    const QString of = QStringLiteral(" of %1").arg(unit_Transfer::FrameBlocks);
    switch (result) {
    case unit_Transfer::TTransferResult::Sent:
        if (unit_Transfer::IsNotComm(portText))
            return QStringLiteral("%1%2 frames logged, no port (Not Comm), at %3")
                .arg(frames).arg(of, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        return QStringLiteral("%1%2 frames sent to %3 at %4")
            .arg(frames).arg(of, Q(unit_COMM::PortShownName(portText)), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    case unit_Transfer::TTransferResult::Stopped:
        return QStringLiteral("Stopped after %1%2 frames").arg(frames).arg(of);
    case unit_Transfer::TTransferResult::SendError:
        return QStringLiteral("Send Error at frame %1%2").arg(frames).arg(of);
    case unit_Transfer::TTransferResult::PortError:
        if (frames == 0)
            return QStringLiteral("Nothing sent: port %1 could not be used").arg(Q(unit_COMM::PortShownName(portText)));
        return QStringLiteral("Port %1 failed after %2%3 frames").arg(Q(unit_COMM::PortShownName(portText))).arg(frames).arg(of);
    case unit_Transfer::TTransferResult::EntryError: return QStringLiteral("Nothing sent: an entry cannot be encoded");
    case unit_Transfer::TTransferResult::Busy: break;
    }
    return {};
}

}  // namespace

void Tfrm_VAZEZ::btn_SendClick(QObject*) {
    // A press during a transfer is ignored by it; the running one keeps its hook and its outcome.
    if (unit_Transfer::SendRunning) {
        unit_Transfer::btn_SendClick(TransferView);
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
    unit_Transfer::TTransferResult result;
    try {
        result = unit_Transfer::btn_SendClick(TransferView);
    } catch (const unit_File::EInOutError&) {
        // The send log failed: its message goes to the error box, the title bar says how the transfer ended.
        ShowOutcome(QStringLiteral("Stopped: the send log could not be written"));
        throw;
    }
    ShowOutcome(OutcomeText(result, TransferView.FramesSent, portText));
}

void Tfrm_VAZEZ::btn_SendStyleClick(QObject*) {
    unit_Transfer::btn_SendStyleClick(TransferView);
}

void Tfrm_VAZEZ::pnl_CommClick(QObject*) {
    unit_Transfer::pnl_CommClick(TransferView);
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

// Said on the outcome line while the frames wait; the panel still takes a stop tap.
void TVAZEZTransferView::SendLogWaiting(const std::u16string& path) {
    Form.ShowOutcome(QStringLiteral("Waiting: another program holds the send log ") + Q(path));
}

void TVAZEZTransferView::CloseCommPanel() {
    Form.ui->pnl_Comm->hide();
    Form.ui->pnl_Setup->setEnabled(true);
}
