// A pseudo-terminal the test makes itself, and a scripted device on its master
// side that answers on the fake clock. The slave starts as openpty leaves it:
// cooked, with echo.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "doubles/fake_clock.h"
#include "platform/clock.h"
#include "unit_File.h"

using TBytes = std::vector<uint8_t>;

class TPty {
public:
    TPty() {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        Path = name;
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    ~TPty() {
        CloseMaster();
        if (Slave >= 0) close(Slave);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    std::u16string Path16() const { return unit_File::Utf8ToText(Path); }

    // Everything the system has written so far. A read on the master first
    // moves what the kernel still holds in transit, so nothing is missed.
    TBytes Drain() {
        TBytes bytes;
        uint8_t buffer[512];
        for (;;) {
            const ssize_t n = Master < 0 ? -1 : read(Master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // Writes to the port and returns once the system's side can see the bytes.
    void Deliver(const TBytes& bytes) {
        int before = 0;
        ioctl(Slave, FIONREAD, &before);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (errno != EINTR && errno != EAGAIN) throw std::runtime_error("writing to the pty master failed");
        }
        for (int tries = 0; tries < 2000; ++tries) {
            int now = 0;
            ioctl(Slave, FIONREAD, &now);
            if (now >= before + static_cast<int>(bytes.size())) return;
            // Not poll: with earlier bytes waiting it returns at once, and the
            // tries would run out before the kernel moves the new ones across.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        throw std::runtime_error("bytes written to the pty master did not arrive");
    }

    // The device goes away: writes on the port fail with EIO from now on.
    void CloseMaster() {
        if (Master >= 0) close(Master);
        Master = -1;
    }

    int Master = -1;
    int Slave = -1;  // the test's own look at the line: tcgetattr, arrival of input
    std::string Path;
};

// A device on the master side, run by the fake clock: at every pause and input
// wait it takes the frames sent so far, noting the fake time, and answers as
// Answer says (bytes, and after how many milliseconds).
struct TScriptedDevice {
    struct TReply {
        TBytes Bytes;
        uint32_t AfterMs = 0;
    };

    explicit TScriptedDevice(TPty& pty) : Pty(pty) {
        platform::FakeClockOnWait([this] { Look(); });
    }
    ~TScriptedDevice() { platform::FakeClockOnWait(nullptr); }

    void Look() {
        if (Pty.Master < 0) return;
        const TBytes bytes = Pty.Drain();
        Pending.insert(Pending.end(), bytes.begin(), bytes.end());
        while (Pending.size() >= FrameSize) {
            Frames.emplace_back(Pending.begin(), Pending.begin() + FrameSize);
            Pending.erase(Pending.begin(), Pending.begin() + FrameSize);
            FrameTimes.push_back(platform::GetTickCount());
            const int index = static_cast<int>(Frames.size()) - 1;
            if (OnFrame) OnFrame(index);
            if (Pty.Master < 0 || !Answer) continue;
            const std::optional<TReply> reply = Answer(index);
            if (!reply) continue;
            if (reply->AfterMs == 0) {
                Pty.Deliver(reply->Bytes);
            } else {
                const TBytes answer = reply->Bytes;
                platform::FakeClockAt(platform::GetTickCount() + reply->AfterMs, [this, answer] {
                    if (Pty.Master >= 0) Pty.Deliver(answer);
                });
            }
        }
    }

    // Everything on the wire, frames and any rest.
    TBytes Wire() {
        Look();
        TBytes all;
        for (const auto& f : Frames) all.insert(all.end(), f.begin(), f.end());
        all.insert(all.end(), Pending.begin(), Pending.end());
        return all;
    }

    static constexpr size_t FrameSize = 79;
    TPty& Pty;
    std::function<std::optional<TReply>(int frame)> Answer;
    std::function<void(int frame)> OnFrame;
    std::vector<TBytes> Frames;
    std::vector<uint32_t> FrameTimes;
    TBytes Pending;
};
