// unit_VAZEZ: the File panel: the schedule files listed, read and written, and
// the name box; see unit_VAZEZ.h.
#include "unit_VAZEZ.h"

#include <QCollator>
#include <QDir>
#include <QListWidget>
#include <QOperatingSystemVersion>

#include <algorithm>

#include "ui_frm_VAZEZ.h"
#include "unit_File.h"
#include "unit_VAZEZ_Internal.h"
#include "unit_VAZEZ_Keypad.h"

using unit_VAZEZ_Internal::Q;
using unit_VAZEZ_Internal::U;

namespace {

// The name box as SetEvent fills it: new items replace the list and leave its text empty.
class TNameBoxOfCombo : public unit_File::TNameBox {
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

}  // namespace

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
        unit_File::CheckScheduleName(name, "read");
    ShowOutcome({});
    if (!name.empty())
        unit_File::ReadEvent(name);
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
        unit_File::WriteEvent(name);
    ui->pnl_File->hide();
    ui->pnl_Setup->setEnabled(true);
    ui->lb_File->setText(ui->cmb_File->currentText());
    RefreshEventList();
}

bool Tfrm_VAZEZ::cmb_FileKeyPress(QObject*, char16_t& Key) {
    Key = unit_File::cmb_FileKeyPress(Key);
    return Key != 0;
}

void Tfrm_VAZEZ::ShowKeypad() {
    // Under the panel it leaves the name box, Write and Read uncovered; on a
    // screen too short for that it goes above the panel.
    if (Keypad->isVisible())
        return;
    const QRect panel = ui->pnl_File->geometry();
    int top = panel.bottom() + 1;
    if (top + Keypad->height() > ui->pnl_Workarea->height())
        top = std::max(0, panel.top() - Keypad->height());
    Keypad->Open(QPoint(panel.left(), top));
}

void Tfrm_VAZEZ::RefreshEventList() {
    // No program directory (start-up failed before it was known): not the working directory either.
    if (unit_File::App.Path.empty())
        return;
    ui->flbox_Event->clear();
    for (const std::u16string& name : ScheduleFileNames(unit_File::App.Path))
        ui->flbox_Event->addItem(Q(name));
    std::vector<std::u16string> listing;
    for (int ii = 0; ii < ui->flbox_Event->count(); ++ii)
        listing.push_back(U(ui->flbox_Event->item(ii)->text()));
    TNameBoxOfCombo nameBox(ui->cmb_File);
    unit_File::SetEvent(nameBox, listing);
}
