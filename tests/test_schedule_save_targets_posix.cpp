// A save never replaces what is no schedule file: a device, a FIFO, a socket,
// a folder, also where the schedule's name is a symbolic link to one. The save
// is refused with what the target is, and the target, the link and the folder
// stay as they were. A link to a regular file is still saved through.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "dov_in_process.h"
#include "fixture.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// What a node is, to see that the save left it alone.
struct TNode {
    dev_t Device = 0;
    ino_t Inode = 0;
    mode_t Mode = 0;
    dev_t Rdev = 0;
    bool operator==(const TNode&) const = default;
};
TNode NodeAt(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, st.st_mode, st.st_rdev};
}

class SaveTarget : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        nodes = dir / "nodes";
        fs::create_directory(nodes);
        unit_File::ClearPrg();
        unit_File::Prg[1] = unit_File::TProgram{u"CO", u"001", u"07", u"00", u"00", u"00"};
    }
    void TearDown() override {
        if (socketFd >= 0) ::close(socketFd);
        FreshState::TearDown();
    }
    // A listening Unix socket at p.
    void MakeSocket(const fs::path& p) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(p.string().size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // The schedule made the node (renamed to its name) or a link to it; the
    // save is refused with the reason, and node, link and folders stay as they were.
    void ExpectSaveRefused(const fs::path& node, bool throughLink, const std::string& reason) {
        const fs::path schedule = dir / "Plan.DOV";
        if (throughLink) fs::create_symlink(node, schedule);
        else fs::rename(node, schedule);
        const fs::path at = throughLink ? node : schedule;
        const TNode before = NodeAt(at);
        const auto inNodes = NamesIn(nodes);
        const auto inDir = NamesIn(dir);
        try {
            unit_File::WriteEvent(u"Plan");
            ADD_FAILURE() << "the save went through";
        } catch (const unit_File::EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + schedule.string() + ": " + reason);
        }
        EXPECT_EQ(NodeAt(at), before) << "the node was replaced";
        if (throughLink) {
            EXPECT_TRUE(fs::is_symlink(schedule)) << "the link was replaced";
        }
        EXPECT_EQ(NamesIn(nodes), inNodes) << "a temporary file was left";
        EXPECT_EQ(NamesIn(dir), inDir) << "a temporary file was left";
    }
    std::vector<std::string> NamesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path nodes;
    int socketFd = -1;
};

TEST_F(SaveTarget, WhatIsNoRegularFileIsNeverReplacedThroughALinkOrWithout) {
    const bool root = ::geteuid() == 0;
    int master = -1, slave = -1;
    char ptyName[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, ptyName, nullptr, nullptr), 0);
    struct TCase {
        const char* Name;
        std::function<fs::path()> Make;  // the node; the schedule's name is made a link to it unless it is that name
        const char* Reason;
        bool RootOnly;
    } cases[] = {
        {"a copy of /dev/null's node",
         [&] {
             const fs::path p = nodes / "null";
             EXPECT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return p;
         },
         "Is a device, not a file", true},
        {"a FIFO nobody reads",
         [&] {
             const fs::path p = nodes / "fifo";
             EXPECT_EQ(::mkfifo(p.c_str(), 0666), 0);
             return p;
         },
         "Is a FIFO (a named pipe), not a file", false},
        {"a socket",
         [&] {
             const fs::path p = nodes / "socket";
             MakeSocket(p);
             return p;
         },
         "Is a socket, not a file", false},
        {"a pseudo-terminal of the test's own", [&] { return fs::path(ptyName); }, "Is a device, not a file", false},
        {"a folder",
         [&] {
             const fs::path p = nodes / "folder";
             fs::create_directory(p);
             return p;
         },
         "Is a directory", false},
    };
    for (const auto& c : cases) {
        for (const bool throughLink : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (throughLink ? ", through a link" : ", under the schedule's name"));
            if (c.RootOnly && !root) {
                ADD_FAILURE() << "only root can make a device node; run the tests as root";
                continue;
            }
            const bool isPty = std::string(c.Name).find("pseudo") != std::string::npos;
            if (!throughLink && isPty) continue;  // /dev/pts is no place to save into
            const fs::path node = c.Make();
            const fs::path schedule = dir / "Plan.DOV";
            ExpectSaveRefused(node, throughLink, c.Reason);
            std::error_code ec;
            fs::remove(schedule, ec);
            if (!isPty) fs::remove(node, ec);
            if (socketFd >= 0) ::close(std::exchange(socketFd, -1));
        }
    }
    // The terminal still is one, and still carries what is written to it.
    EXPECT_EQ(::isatty(slave), 1);
    EXPECT_EQ(::write(slave, "x", 1), 1);
    char got = 0;
    EXPECT_EQ(::read(master, &got, 1), 1);
    ::close(master);
    ::close(slave);
}

// A FIFO put in the schedule's place while a save writes (another program
// swapping it in and out as fast as it can) is never replaced: whatever the
// saves find, the FIFO is still there at the end, at one of its two names.
TEST_F(SaveTarget, AFifoSwappedInWhileTheSaveWritesSurvives) {
    const fs::path schedule = dir / "Plan.DOV", fifo = nodes / "fifo";
    std::ofstream(schedule, std::ios::binary) << "SPC,001,,,,\r\n";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const TNode node = NodeAt(fifo);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, fifo.c_str(), AT_FDCWD, schedule.c_str(), RENAME_EXCHANGE);
    });
    int saved = 0, refused = 0;
    for (int round = 0; round < 300; ++round)
        (platform::FileReplaceAll(unit_File::Utf8ToText(schedule.string()), "CO,001,07,00,00,00\r\n") ? saved : refused)++;
    stop = true;
    swapper.join();
    EXPECT_TRUE(NodeAt(schedule) == node || NodeAt(fifo) == node) << "the FIFO was replaced (" << saved << " saves, "
                                                                 << refused << " refused)";
    EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"Plan.DOV", "nodes"})) << "a temporary file was left";
}

// dov import saves as Write saves: refused with what the target is, the FIFO left as it was.
TEST_F(SaveTarget, DovImportRefusesALinkToAFifo) {
    PutFile("a.csv", "no,type,hh,mm,ss,ms\n1,SPC,,,,\n");
    const fs::path fifo = nodes / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_symlink(fifo, dir / "Plan.DOV");
    const TDovRun run = RunDovInProcess({"import", (dir / "a.csv").string(), (dir / "Plan.DOV").string()});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "dov import: Cannot create file " + (dir / "Plan.DOV").string() +
                           ": Is a FIFO (a named pipe), not a file\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir / "Plan.DOV"));
}

// The rules of a link to a regular file stand: saved through to its target,
// the link kept; a dangling link gets its target made (it names where the
// schedule is to be).
TEST_F(SaveTarget, ALinkToARegularFileOrToNothingIsSavedThrough) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        const fs::path target = nodes / "Common.DOV";
        if (!dangling) std::ofstream(target, std::ios::binary) << "SPC,001,,,,\r\n";
        fs::create_symlink(target, dir / "Plan.DOV");
        unit_File::WriteEvent(u"Plan");
        EXPECT_TRUE(fs::is_symlink(dir / "Plan.DOV"));
        std::ifstream in(target, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(bytes.rfind("CO,001,07,00,00,00\r\n", 0), 0u);
        EXPECT_EQ(NamesIn(nodes), std::vector<std::string>{"Common.DOV"});
        fs::remove(dir / "Plan.DOV");
        fs::remove(target);
    }
}

}  // namespace
