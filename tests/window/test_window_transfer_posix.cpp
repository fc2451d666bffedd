// Sending from the window: the Comm panel's Send over a pseudo-terminal the test
// makes, on the fake clock, with a scripted device on the other end.
#include <QWindow>

#include <filesystem>
#include <optional>
#include <sstream>

#include "doubles/fake_clock.h"
#include "pty_device.h"
#include "unit_COMM.h"
#include "window_fixture.h"

// Clicks through a transfer on a real form and judges it from the far end of the line: which
// frames arrive, at which tick, what the send log holds and how the form is left. WindowTest's
// SetUp asks Devices and runs BeforeCreate before it builds the form, so the port list and the
// clock are ready by then. The click on btn_Send returns when the transfer is over, so a test sets
// up its scripted device and box watcher first. What has to happen in the middle of a transfer is
// hung on OnFrame, FakeClockAt or OnBox, and the checks after the click see the finished result.
class TransferTest : public WindowTest {
protected:
    // Runs after the fixture's reset and before the form exists. The tests compare differences of
    // the tick count, so no expectation depends on the start value.
    void BeforeCreate() override { platform::FakeClockStart(1000); }
    // Tests that leave cmb_Comm alone still expect their frames on the pty, so they rely on the
    // form starting out with the test line chosen.
    std::vector<platform::TDeviceRecord> Devices() override {
        return {SerialDevice("Test line (" + pty.Path + ")"), SerialDevice("Gone (/dev/dov-no-such-port)")};
    }

    QProgressBar* Progress() { return Get<QProgressBar>("pbar_Send"); }

    // For a closed Comm panel: the first click brings it up, the second runs the transfer to its
    // end before returning.
    void Send() {
        Click(Button("btn_Comm"));
        Click(Button("btn_Send"));
    }

    // A click the window system queues: handled when pending events are next processed.
    static void PostClick(QWidget* control, QPoint at = {}) {
        // A QPoint of (0, 0) counts as null, so the control's top left corner cannot be asked for;
        // it becomes the centre.
        if (at.isNull()) at = control->rect().center();
        const QPoint global = control->mapToGlobal(at);
        // The queue takes ownership of the events, so they must come from new. The held buttons
        // differ: left is down at the press, none at the release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(control, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                                 type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                  : Qt::NoButton,
                                                                 Qt::NoModifier));
    }
    // In pnl_Comm's coordinates. It must stay a bare spot of the panel, because a tap queued
    // through the window goes to whatever child lies under it.
    QPoint CommBackground() { return {500, 130}; }
    // A tap as the window system queues it: a press and a release for the
    // window at that point, delivered when pending events are next processed.
    void QueueTap(QWidget* control, QPoint at) {
        // The receiver is the native window, which exists once the form has been shown. Qt then
        // finds the widget under the point itself, whereas PostClick hands the events straight to
        // the control.
        QWindow* window = form->windowHandle();
        // The receiver is the top-level window, so its local and its window position are the same
        // point and both arguments get this value.
        const QPointF local = control->mapTo(form.get(), at);
        const QPointF global = control->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(window, new QMouseEvent(type, local, local, global, Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                 : Qt::NoButton,
                                                                Qt::NoModifier));
    }

    // The same end state is demanded after a full send, a stop, a silent device and a port that
    // would not open, so a new way out of the transfer has to restore all of it.
    void ExpectIdleAfterwards() {
        EXPECT_EQ(Progress()->value(), 0);
        EXPECT_FALSE(Panel("pnl_Comm")->isVisible());
        EXPECT_TRUE(Panel("pnl_Setup")->isEnabled());
        EXPECT_TRUE(Button("btn_SendStyle")->isEnabled());
        EXPECT_FALSE(unit_COMM::CommFlag) << "the port was left open";
        EXPECT_TRUE(unit_Transfer::SendStop);
    }

    // Being a member, it is constructed before SetUp calls Devices, which needs pty.Path, and it
    // outlives the form, which TearDown destroys.
    TPty pty;
};

TEST_F(TransferTest, BroadcastSendsFifteenFramesOneASecond) {
    SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
    SetEntry(20, u"CO", u"23", u"59", u"59", u"99");
    unit_File::RenumberPrg();
    TScriptedDevice device(pty);
    std::vector<int> progress;
    bool blocked = true;
    // Sampled while the transfer runs, since the panel is closed again once Send returns. One
    // frame that finds a control free turns blocked false for good.
    device.OnFrame = [&](int) {
        progress.push_back(Progress()->value());
        blocked = blocked && Panel("pnl_Comm")->isVisible() && !Panel("pnl_Setup")->isEnabled() &&
                  !Button("btn_SendStyle")->isEnabled();
    };
    Send();
    // Fatal on purpose: the loop and the log checks below index Frames up to 14.
    ASSERT_EQ(device.Frames.size() + 0, 15u);
    EXPECT_TRUE(device.Pending.empty());
    for (int b = 0; b < unit_Transfer::FrameBlocks; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(device.Frames[b],
                  unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(b, unit_Transfer::BroadcastStation)));
        // Bytes 1 and 2 carry the station. The literal 0xFF checks it independently of PrgFrame,
        // which also built the expected frame above.
        EXPECT_EQ(device.Frames[b][1], 0xFF);
        EXPECT_EQ(device.Frames[b][2], 0xFF);
        // The bar moves on before the device sees the frame: when frame 0 arrives it already reads
        // 1, and at frame 14 it reads 15.
        EXPECT_EQ(progress[b], b + 1);
        if (b > 0) {
            EXPECT_EQ(device.FrameTimes[b] - device.FrameTimes[b - 1], 1000u);
        }
    }
    EXPECT_TRUE(blocked) << "the Comm panel or the grid was free during the transfer";
    const std::vector<std::string> log = SendLogLines();
    // One timestamp line and 15 frame lines, so frame b stands in log[b + 1].
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log[0].size(), 15u) << "timestamp line: " << log[0];
    EXPECT_EQ(log[1],
              unit_File::TextToUtf8(unit_File::SendLogFrameLine(device.Frames[0].data(), device.Frames[0].size())));
    EXPECT_EQ(log[15],
              unit_File::TextToUtf8(unit_File::SendLogFrameLine(device.Frames[14].data(), device.Frames[14].size())));
    ExpectIdleAfterwards();
}

TEST_F(TransferTest, StopClickInThePauseAfterFrameThreeLetsFrameFourGo) {
    TScriptedDevice device(pty);
    device.OnFrame = [&](int frame) {
        // Frames count from zero. The click is queued as frame 3 arrives, frame 4 still goes out,
        // and that makes 5 frames and 6 log lines.
        if (frame == 3) PostClick(Panel("pnl_Comm"), CommBackground());
    };
    Send();
    EXPECT_EQ(device.Frames.size(), 5u);
    EXPECT_EQ(SendLogLines().size(), 6u);
    ExpectIdleAfterwards();
}

// A tap the window system queues while the transfer waits (in a pause, in a
// reply wait) is taken at the next per-frame step: after frame b's wait, frame
// b+1 still goes out, then the transfer stops. A Send tap there starts nothing,
// and leaves nothing behind that would swallow the next tap.
TEST_F(TransferTest, TapQueuedDuringAWaitCountsAtTheNextStep) {
    const struct {
        const char* Name;
        bool Addressed;
        uint32_t Offset;  // into the wait that follows frame 3
        const char* Control;
        // 5 means frames 0 to 4 went out and the tap stopped the rest; 15 means the tap changed
        // nothing.
        size_t Frames;
    } cases[] = {
        {"stop tap 10 ms into the broadcast pause", false, 10, "pnl_Comm", 5},
        {"stop tap in the middle of the broadcast pause", false, 500, "pnl_Comm", 5},
        {"stop tap 10 ms before the broadcast pause ends", false, 990, "pnl_Comm", 5},
        {"stop tap early in the reply wait", true, 100, "pnl_Comm", 5},
        {"stop tap just before the reply", true, 2390, "pnl_Comm", 5},
        {"Send tap in the broadcast pause", false, 500, "btn_Send", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one fixture directory, and each makes two transfers, so the log is
        // removed to keep the count below to this transfer's lines.
        std::filesystem::remove(dir / "SendLog.Dat");
        Click(Button("btn_Comm"));
        // The button toggles and keeps its style from one case to the next, so it is clicked only
        // when it differs from what the case needs.
        if ((Button("btn_SendStyle")->text() == "One") != c.Addressed) Click(Button("btn_SendStyle"));
        TScriptedDevice device(pty);
        // The reply comes 2400 ms after the frame, within the 3000 ms the transfer waits, so the
        // taps at 100 and 2390 ms both fall before it.
        if (c.Addressed)
            device.Answer = [](int) { return std::optional<TScriptedDevice::TReply>({{0x06}, 2400}); };
        QWidget* control = Get<QWidget>(c.Control);
        const QPoint at = control == Panel("pnl_Comm") ? CommBackground() : control->rect().center();
        device.OnFrame = [&](int frame) {
            if (frame != 3) return;
            // With frame 3 at tick T and an offset of 500, the tap is queued at T + 500, halfway
            // through the pause. The callback refers to locals of this round, which is sound
            // because it runs inside the click below.
            platform::FakeClockAt(platform::GetTickCount() + c.Offset, [&] { QueueTap(control, at); });
        };
        Click(Button("btn_Send"));
        EXPECT_EQ(device.Frames.size(), c.Frames);
        EXPECT_EQ(SendLogLines().size(), c.Frames + 1) << "one timestamp line";
        ExpectIdleAfterwards();
        // Nothing of the tap is left for later: the next Send is a transfer of its own.
        QCoreApplication::processEvents();
        TScriptedDevice next(pty);
        // The style is still addressed here. Without replies the transfer would end in a modal
        // error box, and no watcher is present to close it.
        if (c.Addressed) next.Answer = [](int) { return std::optional<TScriptedDevice::TReply>({{0x06}, 20}); };
        // A stop queued at frame 0 lets frame 1 out, hence 2 frames. Had the earlier tap left
        // something that swallowed this one, all 15 would go.
        next.OnFrame = [&](int frame) {
            if (frame == 0) PostClick(Panel("pnl_Comm"), CommBackground());
        };
        Send();
        EXPECT_EQ(next.Frames.size(), 2u);
    }
}

TEST_F(TransferTest, AddressedSendWaitsForEachReplyAndReportsSilence) {
    Click(Button("btn_Comm"));
    Click(Button("btn_SendStyle"));
    // 1 2 A B, left to right.
    pnlSNum[4]->setText("1");
    pnlSNum[3]->setText("2");
    pnlSNum[2]->setText("A");
    pnlSNum[1]->setText("B");
    TScriptedDevice device(pty);
    // The return type is spelled out because the two returns differ in type. No value means
    // silence; otherwise the reply's bytes follow after the given milliseconds.
    device.Answer = [](int frame) -> std::optional<TScriptedDevice::TReply> {
        if (frame > 4) return std::nullopt;  // answers frames 0 to 4, then stays silent
        return TScriptedDevice::TReply{{0x06}, 20};
    };
    TBoxWatcher boxes;
    uint32_t shownAt = 0;
    // Runs before the watcher accepts the box, so it notes the tick at which the box was found
    // open.
    boxes.OnBox = [&](QMessageBox*) { shownAt = platform::GetTickCount(); };
    Click(Button("btn_Send"));
    // Frames 0 to 4 were answered and frame 5 was not. Sending frame 5 again would make this 7.
    ASSERT_EQ(device.Frames.size(), 6u);
    for (const TBytes& frame : device.Frames) {
        // The panels count from the right, so the number reads 12AB. Its low pair goes first: 0xAB
        // in byte 1, then 0x12 in byte 2.
        EXPECT_EQ(frame[1], 0xAB);
        EXPECT_EQ(frame[2], 0x12);
    }
    EXPECT_EQ(device.FrameTimes[1] - device.FrameTimes[0], 20u + 500u + 100u)
        << "the reply after 20 ms, 500 ms for the rest of it, then the 100 ms pause";
    ASSERT_EQ(boxes.Texts, std::vector<QString>{"Send Error"});
    // The reply wait is 3000 ms from frame 5; the upper bound leaves 600 ms until the watcher
    // finds the box.
    EXPECT_GE(shownAt - device.FrameTimes[5], 3000u);
    EXPECT_LT(shownAt - device.FrameTimes[5], 3600u);
    ExpectIdleAfterwards();
    // A failed transfer must keep the chosen style and station, so that the operator can send
    // again at once.
    EXPECT_EQ(Button("btn_SendStyle")->text(), "One");
    EXPECT_EQ(pnlSNum[2]->text(), "A");
}

TEST_F(TransferTest, NotCommLogsEveryFrameWithoutAMessage) {
    Click(Button("btn_Comm"));
    Choose(Get<QComboBox>("cmb_Comm"), "Not Comm");
    TBoxWatcher boxes;
    const uint32_t start = platform::GetTickCount();
    Click(Button("btn_Send"));
    // 15 frames at 1000 ms each: the pause follows the last frame too, and without a port the pace
    // stays the same.
    EXPECT_GE(platform::GetTickCount() - start, 15000u);
    EXPECT_EQ(SendLogLines().size(), 16u);
    EXPECT_TRUE(pty.Drain().empty());
    EXPECT_TRUE(boxes.Texts.empty());
    ExpectIdleAfterwards();
}

TEST_F(TransferTest, PortThatCannotBeOpenedIsShownAndNothingSent) {
    Click(Button("btn_Comm"));
    Choose(Get<QComboBox>("cmb_Comm"), "Gone (/dev/dov-no-such-port)");
    TBoxWatcher boxes;
    Click(Button("btn_Send"));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(boxes.Texts[0].contains("/dev/dov-no-such-port")) << boxes.Texts[0].toStdString();
    // Not even the timestamp line may be written when the port fails to open.
    EXPECT_TRUE(SendLogLines().empty());
    ExpectIdleAfterwards();
}

TEST_F(TransferTest, EntryThatCannotBeEncodedSendsNothing) {
    // One hour that is not a number must hold back the whole schedule: nothing on the line,
    // nothing in the log, and a box that quotes the text.
    SetEntry(7, u"PC", u"x1", u"00", u"00", u"00");
    TScriptedDevice device(pty);
    TBoxWatcher boxes;
    Send();
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(boxes.Texts[0].contains("x1")) << boxes.Texts[0].toStdString();
    EXPECT_TRUE(device.Wire().empty());
    EXPECT_TRUE(SendLogLines().empty());
    ExpectIdleAfterwards();
}

TEST_F(TransferTest, SecondSendDuringATransferIsIgnored) {
    TScriptedDevice device(pty);
    device.OnFrame = [&](int frame) {
        // Queued at frame 0, so it is handled while the transfer runs. A second transfer would
        // show as extra frames and a second timestamp line.
        if (frame == 0) PostClick(Button("btn_Send"));
    };
    Send();
    EXPECT_EQ(device.Frames.size(), 15u);
    EXPECT_EQ(SendLogLines().size(), 16u) << "one timestamp line";
    ExpectIdleAfterwards();
}

// A part of the window that needs painting during a pause or a reply wait is
// painted within 50 ms, while the transfer keeps its timing.
TEST_F(TransferTest, WindowRepaintsDuringThePausesAndTheReplyWait) {
    struct TPaintLog : QObject {
        std::vector<uint32_t> At;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) At.push_back(platform::GetTickCount());
            // False passes the event on, so the label still paints and the filter merely notes the
            // tick.
            return false;
        }
    };
    const struct {
        const char* Name;
        bool Addressed;
        std::vector<uint32_t> Offsets;  // after frame 1 went out, each inside the wait that follows it
        uint32_t NextFrameAfter;        // 0: the transfer ends with Send Error after frame 1
    } cases[] = {
        {"the 1000 ms pause of a broadcast", false, {10, 480, 975}, 1000},
        {"the 3000 ms reply wait of a silent device", true, {10, 1500, 2960}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDevice device(pty);
        if (c.Addressed) {
            // A broadcast case does not set the style back, so it has to stand before the
            // addressed one in the table.
            if (Button("btn_SendStyle")->text() == "All") Click(Button("btn_SendStyle"));
            device.Answer = [](int frame) -> std::optional<TScriptedDevice::TReply> {
                // Only frame 0 is answered, so the wait after frame 1 runs its full length.
                if (frame > 0) return std::nullopt;
                return TScriptedDevice::TReply{{0x06}, 20};
            };
        }
        QLabel* title = Get<QLabel>("lb_Title");
        TPaintLog paints;
        title->installEventFilter(&paints);
        std::vector<uint32_t> asked;
        device.OnFrame = [&](int frame) {
            if (frame != 1) return;
            for (uint32_t offset : c.Offsets) {
                const uint32_t at = platform::GetTickCount() + offset;
                // The clock calls this after the loop round has ended, so at is copied; asked and
                // title live on outside the loop.
                platform::FakeClockAt(at, [&, at] {
                    asked.push_back(at);
                    // This only requests a paint. It happens when the transfer next lets events
                    // through, which is what the test measures.
                    title->update();
                });
            }
        };
        TBoxWatcher boxes;
        Send();
        // From here on paints no longer count, so one that comes after the transfer cannot satisfy
        // the search below.
        title->removeEventFilter(&paints);
        ASSERT_GE(device.Frames.size(), 2u);
        // Without this, a callback that did not run would simply leave its offset unchecked.
        ASSERT_EQ(asked.size(), c.Offsets.size());
        for (uint32_t at : asked) {
            SCOPED_TRACE(at);
            // Takes the first paint at or after the request. For a request at T + 480, a paint at
            // T + 12 is passed over and one at T + 530 is the latest accepted.
            const auto painted = std::find_if(paints.At.begin(), paints.At.end(), [at](uint32_t t) { return t >= at; });
            ASSERT_NE(painted, paints.At.end()) << "not painted before the transfer ended";
            EXPECT_LE(*painted - at, 50u);
        }
        if (c.NextFrameAfter) {
            EXPECT_EQ(device.FrameTimes[2] - device.FrameTimes[1], c.NextFrameAfter);
            EXPECT_EQ(device.Frames.size(), 15u);
        } else {
            EXPECT_EQ(device.Frames.size(), 2u);
            EXPECT_EQ(boxes.Texts, std::vector<QString>{"Send Error"});
        }
        ExpectIdleAfterwards();
    }
}

// The title bar tells how the last transfer ended, beside the program's name,
// until the next transfer or an edit.
TEST_F(TransferTest, OutcomeLineTellsHowTheTransferEnded) {
    const struct {
        const char* Name;
        // Called with the Comm panel open and the style set to All, just before the click on
        // btn_Send.
        std::function<void(TScriptedDevice&)> Prepare;
        QString Pattern;
    } cases[] = {
        {"all frames sent", [](TScriptedDevice&) {},
         "^15 of 15 frames sent to /dev/pts/[0-9]+ at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"},
        {"stopped in the pause after frame 3",
         [this](TScriptedDevice& device) {
             device.OnFrame = [this](int frame) {
                 if (frame == 3) PostClick(Panel("pnl_Comm"), CommBackground());
             };
         },
         "^Stopped after 5 of 15 frames$"},
        {"no reply to frame 6",
         [this](TScriptedDevice& device) {
             Click(Button("btn_SendStyle"));
             device.Answer = [](int frame) -> std::optional<TScriptedDevice::TReply> {
                 // Index 5 is the first without a reply; the title bar counts from one and calls
                 // it frame 6.
                 if (frame > 4) return std::nullopt;
                 return TScriptedDevice::TReply{{0x06}, 20};
             };
         },
         "^Send Error at frame 6 of 15$"},
        {"no port chosen", [this](TScriptedDevice&) { Choose(Get<QComboBox>("cmb_Comm"), "Not Comm"); },
         "^15 of 15 frames logged, no port \\(Not Comm\\), at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"},
        {"a port that cannot be opened",
         [this](TScriptedDevice&) { Choose(Get<QComboBox>("cmb_Comm"), "Gone (/dev/dov-no-such-port)"); },
         "^Nothing sent: port /dev/dov-no-such-port could not be used$"},
        // Its message box tells the error; the title bar still tells the end.
        {"the send log cannot be written",
         [this](TScriptedDevice&) {
             // The chosen port carries over between cases, and the one before picked a port that
             // cannot be opened, so the test line is chosen again to get as far as the log.
             Choose(Get<QComboBox>("cmb_Comm"), QString::fromStdString("Test line (" + pty.Path + ")"));
             // The folders no/such are not created, so the file cannot be opened for writing.
             unit_File::SetSendLogPath(unit_File::Utf8ToText((dir / "no" / "such" / "SendLog.Dat").string()));
         },
         "^Stopped: the send log could not be written$"},
    };
    QLabel* outcome = Get<QLabel>("lb_Outcome");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDevice device(pty);
        // Some cases end in a modal box, which would keep the click on btn_Send from returning if
        // nothing closed it.
        TBoxWatcher boxes;
        Click(Button("btn_Comm"));
        if (Button("btn_SendStyle")->text() == "One") Click(Button("btn_SendStyle"));
        unit_File::SetSendLogPath(u"");
        c.Prepare(device);
        Click(Button("btn_Send"));
        EXPECT_TRUE(QRegularExpression(c.Pattern).match(outcome->text()).hasMatch())
            << outcome->text().toStdString() << " does not match " << c.Pattern.toStdString();
        EXPECT_TRUE(outcome->isVisible());
    }
    // Beside "DOV II", clear of the quit picture, in the title bar's type.
    EXPECT_EQ(outcome->parentWidget(), Get<QWidget>("pnl_Top"));
    EXPECT_GE(outcome->x(), Get<QLabel>("lb_Title")->geometry().right());
    EXPECT_LE(outcome->geometry().right(), Get<QWidget>("img_Quit")->x());
    EXPECT_EQ(outcome->font().pixelSize(), 27);
    // An edit of the schedule clears it.
    Click(pnlType[1]);
    Choose(Editor("cmb_Type"), "PC");
    // The last case left its message in the label, so an empty one here shows that the edit
    // removed it.
    EXPECT_EQ(outcome->text(), "");
}
