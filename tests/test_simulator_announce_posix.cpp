// A virtual device announces its line so that port discovery of the same user offers it.
#include <sys/stat.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "dov_in_process.h"
#include "fixture.h"
#include "text_lines.h"
#include "platform/terminal.h"

namespace {

// Checks when an announced pseudo-terminal shows up in AnnouncedPseudoTerminals and in the output
// of "dov ports". The fixture points XDG_RUNTIME_DIR at a private folder of the test, so real
// announcements of the user stay out, and opens one terminal. The tests then announce it and
// tamper with the run/dov-ii folder or its entries.
class SimulatorAnnounce : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) savedRuntime = old;
        // Kept apart from the text, because a variable that was unset must be unset again and not
        // left empty.
        hadRuntime = old != nullptr;
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        ASSERT_TRUE(platform::PseudoTerminalOpen(pty));
    }
    void TearDown() override {
        // Withdrawing comes first, while the variable still names the test's folder and the
        // terminal is open. Some tests have withdrawn already, so a second call must do no harm.
        platform::PseudoTerminalWithdraw();
        platform::PseudoTerminalClose(pty);
        if (hadRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        FreshState::TearDown();
    }
    std::string Name() const { return "DOV II simulator (" + unit_File::TextToUtf8(pty.SlavePath) + ")"; }

    platform::TPseudoTerminal pty;
    std::string savedRuntime;
    bool hadRuntime = false;
};

TEST_F(SimulatorAnnounce, TheLineIsListedWhileAnnouncedAndGoneOnceWithdrawn) {
    ASSERT_TRUE(platform::PseudoTerminalAnnounce(pty));
    EXPECT_EQ(platform::AnnouncedPseudoTerminals(), std::vector<std::string>{Name()});

    platform::PseudoTerminalWithdraw();
    EXPECT_TRUE(platform::AnnouncedPseudoTerminals().empty());
}

TEST_F(SimulatorAnnounce, StaleOrForeignEntriesAreNotOffered) {
    ASSERT_TRUE(platform::PseudoTerminalAnnounce(pty));
    // A process that no longer runs, and a path that is no pseudo-terminal.
    PutFile("run/dov-ii/999999999", unit_File::TextToUtf8(pty.SlavePath) + "\n");
    // Process 1 is running on any Linux system, so this entry can be turned down only for its
    // path.
    PutFile("run/dov-ii/1", "/dev/ttyS0\n");
    EXPECT_EQ(platform::AnnouncedPseudoTerminals(), std::vector<std::string>{Name()});
}

TEST_F(SimulatorAnnounce, AFolderOthersCanWriteIsNotTrusted) {
    ASSERT_TRUE(platform::PseudoTerminalAnnounce(pty));
    chmod((dir / "run/dov-ii").c_str(), 0777);
    EXPECT_TRUE(platform::AnnouncedPseudoTerminals().empty());
    platform::PseudoTerminalWithdraw();
    EXPECT_FALSE(platform::PseudoTerminalAnnounce(pty)) << "announced into a folder others can write";
}

// dov ports --json: the names of the text, one a line, each with the device path it holds.
TEST_F(SimulatorAnnounce, DovPortsJsonGivesEachNameWithItsPath) {
    ASSERT_TRUE(platform::PseudoTerminalAnnounce(pty));
    const TDovRun text = RunDovInProcess({"ports"});
    const TDovRun doc = RunDovInProcess({"ports", "--json"});
    EXPECT_EQ(text.Code, 0);
    EXPECT_EQ(doc.Code, 0);
    const auto parsed = nlohmann::json::parse(doc.Out);
    std::vector<std::string> names;
    std::string simulatorPath;
    for (const auto& port : parsed.at("ports")) {
        // Names are gathered in document order, so the comparison below also demands the same
        // order as the text output.
        names.push_back(port.at("name"));
        if (port.at("name") == Name()) simulatorPath = port.at("path");
    }
    EXPECT_EQ(names, TextLines(text.Out));
    EXPECT_EQ(simulatorPath, unit_File::TextToUtf8(pty.SlavePath)) << doc.Out;
}

}  // namespace
