// A save that fails part-way keeps the earlier schedule file and leaves no
// temporary file: the failure made with a file size limit (setrlimit), which
// POSIX has and Windows has not.
#include <csignal>
#include <sys/resource.h>

#include <filesystem>

#include "fixture.h"

namespace {

class ScheduleFiles : public FreshState {};

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

// On Linux a file may be named COM1.DOV; it is still refused, before it is
// opened, so that no schedule is kept that Windows could not open.
TEST_F(ScheduleFiles, AFileNamedAsAWindowsDeviceIsNeitherReadNorReplaced) {
    PutFile("COM1.DOV", DataFile("three_lines.DOV"));
    unit_File::Prg[1] = unit_File::TProgram{u"X", u"", u"", u"", u"", u""};
    unit_File::ReadEvent(u"COM1");
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{}) << "the file was loaded";
    EXPECT_THROW(unit_File::WriteEvent(u"COM1"), unit_File::EInOutError);
    EXPECT_EQ(FileBytes("COM1.DOV"), DataFile("three_lines.DOV"));
    // The longest name a schedule may have is saved and read back.
    const std::u16string longest(251, u'x');
    unit_File::WriteEvent(longest);
    unit_File::ReadEvent(longest);
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(251, 'x') + ".DOV")));
}

TEST_F(ScheduleFiles, FailedSaveKeepsTheEarlierFile) {
    PutFile("Plan.DOV", DataFile("three_lines.DOV"));
    for (int i = 1; i <= unit_File::PrgMax; ++i) unit_File::SetPrgType(i, u"PC");
    {
        // The new file is longer than the limit: writing fails part-way.
        FileSizeLimit limit(1000);
        try {
            unit_File::WriteEvent(u"Plan");
            ADD_FAILURE() << "no exception";
        } catch (const unit_File::EInOutError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(unit_File::TextToUtf8(unit_File::App.Path) + "Plan.DOV"), std::string::npos)
                << message;
            EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(FileBytes("Plan.DOV"), DataFile("three_lines.DOV"));
    EXPECT_EQ(unit_File::Prg[255].PCNum, u"255") << "the table is unchanged";
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
