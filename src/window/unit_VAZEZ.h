// unit_VAZEZ: the main window Tfrm_VAZEZ with its event handlers, the cell
// tables of the schedule grid and the selection indices. Its files:
// unit_VAZEZ.cpp the creation, unit_VAZEZ_Grid.cpp the grid and its editors,
// unit_VAZEZ_FilePanel.cpp the File panel, unit_VAZEZ_CommPanel.cpp the Comm
// panel and the transfer's view; the application object in unit_VAZEZ_Application.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "unit_Transfer.h"
#include "unit_VAZEZ_Application.h"
#include "unit_VAZEZ_Shims.h"

class TKeypad;

namespace Ui {
class frm_VAZEZ;
}

// ---------------------------------------------------------------- grid

inline constexpr int GridRows = 10;
inline constexpr int StationSlots = 6;
// The first entry the grid can show at its top: 255 - 9.
inline constexpr int PrgTopMax = unit_File::PrgMax - GridRows + 1;

// The cells of row r (1 to 10); element 0 is never used.
extern TPanel* pnlNum[GridRows + 1];
extern TPanel* pnlType[GridRows + 1];
extern TPanel* pnlPCNum[GridRows + 1];
extern TPanel* pnlHH[GridRows + 1];
extern TPanel* pnlMM[GridRows + 1];
extern TPanel* pnlSS[GridRows + 1];
extern TPanel* pnlms[GridRows + 1];
// The station digit panels: slot 1 is pnl_SNum01, the right-most; 5 and 6 stay empty.
extern TPanel* pnlSNum[StationSlots + 1];

// The grid row (1 to 10) whose cell was clicked last; 0 before the first click.
extern int SelectNum;
// The station digit slot (1 to 4) clicked last; 0 before the first click.
extern int SelectSNum;

// Redraws the ten rows to show entries P to P + 9 (P from 1 to 246).
void ShowPrg(int P);

// The kind of one scroll step of sb_Prg.
enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// The schedule file names in the directory for flbox_Event: plain, not hidden
// files matching "*.DOV" as the file system matches case, sorted in the user's
// locale ignoring case.
std::vector<std::u16string> ScheduleFileNames(const std::u16string& directory);

class Tfrm_VAZEZ;

// The window's side of the transfer procedure: its controls.
class TVAZEZTransferView : public unit_Transfer::TTransferView {
public:
    explicit TVAZEZTransferView(Tfrm_VAZEZ& form) : Form(form) {}
    std::u16string CommText() override;
    std::u16string SendStyle() override;
    void SetSendStyle(const std::u16string& caption) override;
    void SetSendStyleEnabled(bool enabled) override;
    std::u16string StationDigit(int slot) override;
    void SetStationDigit(int slot, const std::u16string& caption, bool enabled) override;
    void SetProgress(int position) override;
    void ProcessMessages() override;
    void ShowMessage(const std::u16string& text) override;
    void CloseCommPanel() override;
    void SendLogWaiting(const std::u16string& path) override;

    // The most frames the progress bar showed in the running transfer.
    int FramesSent = 0;

private:
    Tfrm_VAZEZ& Form;
};

// ---------------------------------------------------------------- the window

class Tfrm_VAZEZ : public QWidget {
    Q_OBJECT
    friend class TVAZEZTransferView;

public:
    // Builds the window from its layout and runs FormCreate; an exception there
    // is shown in the standard error box and the window opens prepared as far as it got.
    explicit Tfrm_VAZEZ(QWidget* parent = nullptr);
    ~Tfrm_VAZEZ() override;

    void FormCreate();
    void FormActivate();
    void img_QuitClick(QObject* Sender);

    void COPCNum();

    void pnl_NumClick(QObject* Sender);
    void pnl_TypeClick(QObject* Sender);
    void pnl_HHClick(QObject* Sender);
    void pnl_MMClick(QObject* Sender);
    void pnl_SSClick(QObject* Sender);
    void pnl_msClick(QObject* Sender);

    void cmb_SubChange(QObject* Sender);
    void cmb_TypeChange(QObject* Sender);
    void cmb_HHChange(QObject* Sender);
    void cmb_MMChange(QObject* Sender);
    void cmb_SSChange(QObject* Sender);
    void cmb_msChange(QObject* Sender);
    void cmb_SubCloseUp(QObject* Sender);
    void cmb_TypeCloseUp(QObject* Sender);
    void cmb_HHCloseUp(QObject* Sender);
    void cmb_MMCloseUp(QObject* Sender);
    void cmb_SSCloseUp(QObject* Sender);
    void cmb_msCloseUp(QObject* Sender);
    void cmb_SubKeyUp(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);

    void sb_PrgScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void lb_FileDblClick(QObject* Sender);

    void btn_FileClick(QObject* Sender);
    void btn_CommClick(QObject* Sender);
    void pnl_FileClick(QObject* Sender);
    void btn_ReadClick(QObject* Sender);
    void btn_WriteClick(QObject* Sender);
    void pnl_SNumClick(QObject* Sender);
    void cmb_SNumChange(QObject* Sender);
    void cmb_SNumCloseUp(QObject* Sender);
    // The name box's key filter; false when the key is refused.
    bool cmb_FileKeyPress(QObject* Sender, char16_t& Key);

    void btn_SendClick(QObject* Sender);
    void btn_SendStyleClick(QObject* Sender);
    void pnl_CommClick(QObject* Sender);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindEvents();
    // FormCreate's steps.
    void PlacePanels(QSize screen, QSize area);
    void FillCellTables();
    void FillEditorLists();
    // The name box's keypad under the File panel (above it where the screen ends first).
    void ShowKeypad();
    void PlaceRightAligned();
    void HideEditors();
    void OpenEditor(TComboBox* editor, TPanel* cell, int top);
    int SelectRow(TPanel* const cells[], QObject* Sender);
    void TimeCellClick(TComboBox* editor, TPanel* const cells[], QObject* Sender);
    void TimeChange(TComboBox* editor, TPanel* const cells[], unit_File::TPrgTimeField field);
    int SelectedEntry() const;
    void RefreshEventList();
    void FillPortList();
    // The title bar's outcome line: the last transfer's result, until the next
    // transfer or an edit of the schedule (a cell choice, Read, clearing) empties it.
    void ShowOutcome(const QString& text);

    std::unique_ptr<Ui::frm_VAZEZ> ui;
    TVAZEZTransferView TransferView;
    // Set when the window loses the activation to one of its own message boxes:
    // getting it back is no new activation.
    bool DeactivatedByOwnBox = false;
    // The port the operator picked in cmb_Comm; empty while none was picked.
    QString ChosenPort;
    // The on-screen keypad of the name box, shown by a tap on its text field.
    TKeypad* Keypad = nullptr;
};
