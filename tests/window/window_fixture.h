// The window tests' fixture: the units' fresh state, no serial device unless the
// test lists some, and a freshly created, shown main window whose program
// directory is the test's own. Helpers act as the operator does.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "doubles/device_list.h"
#include "fixture.h"
#include "unit_COMM.h"
#include "unit_VAZEZ.h"

inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// GoogleTest finds a PrintTo by the namespace of the type it prints.
namespace unit_File {
inline void PrintTo(const TProgram& e, std::ostream* os) {
    *os << '{' << TextToUtf8(e.PCType) << ',' << TextToUtf8(e.PCNum) << ',' << TextToUtf8(e.HH) << ','
        << TextToUtf8(e.MM) << ',' << TextToUtf8(e.SS) << ',' << TextToUtf8(e.ms) << '}';
}
}  // namespace unit_File

// Closes every message box the window shows, noting its text.
class TBoxWatcher {
public:
    TBoxWatcher() {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts.push_back(box->text());
                if (OnBox) OnBox(box);
                box->accept();
            }
        });
        Timer.start();
    }
    std::vector<QString> Texts;
    std::function<void(QMessageBox*)> OnBox;

private:
    QTimer Timer;
};

// A serial device as the device list names it.
// A port's name as the OS's device list gives it: "LABEL (/dev/DEVICE)" on
// Linux, "LABEL (COMn)" on Windows (the search keeps only the OS's marker).
inline std::string OsPortName(const std::string& label, const std::string& device, int comNumber) {
    const std::string marker = unit_File::TextToUtf8(unit_COMM::CommPortMarker());
    return label + " " + marker + (marker == "(COM" ? std::to_string(comNumber) : device) + ")";
}
inline std::string PortDeviceName(int n) {
    return OsPortName("Port " + std::to_string(n), "ttyUSB" + std::to_string(n), n);
}

// The names the File panel's list offers for a folder holding these files and
// a folder named Folder.DOV (the folder is made and removed here).
inline std::vector<std::u16string> ScheduleListingOf(const std::vector<std::string>& files) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dov-listing-" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Folder.DOV");
    for (const std::string& name : files) std::ofstream(dir / name) << "";
    std::vector<std::u16string> names = ScheduleFileNames(unit_File::Utf8ToText(dir.string() + "/"));
    std::filesystem::remove_all(dir);
    return names;
}

inline platform::TDeviceRecord SerialDevice(const std::string& name) {
    platform::TDeviceRecord record;
    record.Properties[platform::TDeviceProperty::FriendlyName] = name;
    return record;
}

class WindowTest : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        SelectNum = 0;
        SelectSNum = 0;
        platform::SetDeviceListOverride(Devices());
        BeforeCreate();
        Create();
    }
    void TearDown() override {
        form.reset();
        FreshState::TearDown();
    }

    // Runs once the fixture has reset every seam, before the window is created.
    virtual void BeforeCreate() {}
    // The serial devices present while the window is created.
    virtual std::vector<platform::TDeviceRecord> Devices() { return {}; }

    void Create() {
        form = std::make_unique<Tfrm_VAZEZ>();
        // FormCreate took the program directory from the test executable.
        unit_File::App.Path = unit_File::Utf8ToText(dir.string() + "/");
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class T>
    T* Get(const char* name) {
        T* control = form->findChild<T*>(QString::fromLatin1(name));
        if (!control) ADD_FAILURE() << "no control " << name;
        return control;
    }
    TPanel* Panel(const char* name) { return Get<TPanel>(name); }
    TComboBox* Editor(const char* name) { return Get<TComboBox>(name); }
    QPushButton* Button(const char* name) { return Get<QPushButton>(name); }

    void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

    // Opens the list with a tap and taps the item, as the operator chooses.
    void Choose(QComboBox* editor, const QString& item) {
        const int index = editor->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << "no item " << item.toStdString();
        Click(editor);
        QTest::qWait(1);  // the list takes no release in the moment it opens
        QAbstractItemView* list = editor->view();
        ASSERT_TRUE(list->isVisible()) << "the list of " << editor->objectName().toStdString() << " did not open";
        const QModelIndex at = list->model()->index(index, editor->modelColumn());
        list->scrollTo(at);
        // Across the middle of the list: an item may reach past a narrow list's edge.
        const QPoint centre(list->viewport()->width() / 2, list->visualRect(at).center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QCoreApplication::processEvents();
    }

    // The texts of column prefix for rows 1 to 10.
    std::vector<QString> Column(TPanel* const cells[]) {
        std::vector<QString> texts;
        for (int r = 1; r <= GridRows; ++r) texts.push_back(cells[r]->text());
        return texts;
    }
    static std::vector<QString> Numbers(int first) {
        std::vector<QString> texts;
        for (int r = 0; r < GridRows; ++r) texts.push_back(QString("%1").arg(first + r, 3, 10, QChar('0')));
        return texts;
    }

    void SetEntry(int n, const std::u16string& type, const std::u16string& hh = u"", const std::u16string& mm = u"",
                  const std::u16string& ss = u"", const std::u16string& ms = u"") {
        unit_File::Prg[n].PCType = type;
        unit_File::Prg[n].HH = hh;
        unit_File::Prg[n].MM = mm;
        unit_File::Prg[n].SS = ss;
        unit_File::Prg[n].ms = ms;
    }

    std::unique_ptr<Tfrm_VAZEZ> form;
};
