// Saving a schedule where the file is not a plain file of the saver's own:
// another user's file saved by root, a symbolic or hard link, a name at the
// file system's limit, a temporary file left by a killed save; and reading no
// further than a schedule can be.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

class ScheduleSave : public FreshState {
protected:
    // An earlier schedule in the file, and a different one in the table.
    void PutEarlier(const fs::path& file) {
        PutFileAt(file, "SPC,001,,,,\r\n");
        unit_File::ClearPrg();
        unit_File::Prg[1] = unit_File::TProgram{u"CO", u"001", u"07", u"00", u"00", u"00"};
    }
    static void PutFileAt(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    static std::string Bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        EXPECT_TRUE(in.good()) << "missing file " << p;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool SavedTable(const std::string& bytes) { return bytes.rfind("CO,001,07,00,00,00\r\n", 0) == 0; }
    // The names in the program directory.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ScheduleSave, RootSavingAnotherUsersScheduleKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save over another user's file; run the tests as root";
    const fs::path file = dir / "Plan.DOV";
    PutEarlier(file);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    unit_File::WriteEvent(u"Plan");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "the owner was locked out of their schedule";
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(SavedTable(Bytes(file)));
}

TEST_F(ScheduleSave, ASymbolicLinkIsSavedThroughToItsTarget) {
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    const fs::path target = shared / "Common.DOV";
    PutEarlier(target);
    // Relative, and a chain of two links.
    fs::create_symlink("shared/Common.DOV", dir / "Middle.DOV");
    fs::create_symlink("Middle.DOV", dir / "Plan.DOV");
    unit_File::WriteEvent(u"Plan");
    EXPECT_TRUE(fs::is_symlink(dir / "Plan.DOV")) << "the link was replaced by a file";
    EXPECT_TRUE(fs::is_symlink(dir / "Middle.DOV"));
    EXPECT_TRUE(SavedTable(Bytes(target))) << "the shared target kept the old schedule";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Middle.DOV", "Plan.DOV", "shared"}));
    size_t inShared = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(shared)) ++inShared;
    EXPECT_EQ(inShared, 1u) << "a temporary file was left beside the target";
}

TEST_F(ScheduleSave, ADanglingLinkGetsItsTargetMade) {
    fs::create_symlink("Made.DOV", dir / "Plan.DOV");
    unit_File::ClearPrg();
    unit_File::Prg[1] = unit_File::TProgram{u"CO", u"001", u"07", u"00", u"00", u"00"};
    unit_File::WriteEvent(u"Plan");
    EXPECT_TRUE(fs::is_symlink(dir / "Plan.DOV"));
    EXPECT_TRUE(SavedTable(Bytes(dir / "Made.DOV")));
}

// A hard link is a second name of the same file; the save replaces the file
// under the name it was given, so the other name keeps the earlier schedule.
TEST_F(ScheduleSave, AHardLinkedFileIsReplacedUnderItsOwnNameOnly) {
    const fs::path file = dir / "Plan.DOV";
    PutEarlier(file);
    fs::create_hard_link(file, dir / "Other.DOV");
    unit_File::WriteEvent(u"Plan");
    EXPECT_TRUE(SavedTable(Bytes(file)));
    EXPECT_EQ(Bytes(dir / "Other.DOV"), "SPC,001,,,,\r\n");
    EXPECT_EQ(fs::hard_link_count(file), 1u);
}

TEST_F(ScheduleSave, ANameAtTheFileSystemsLimitSaves) {
    // 251 + ".DOV" is the longest name the file system takes; with a UTF-8
    // character where the temporary name is cut.
    for (const std::string& name : {std::string(251, 'n'), std::string(240, 'n') + "\xC3\xBC" + std::string(9, 'n')}) {
        SCOPED_TRACE(name.size());
        unit_File::ClearPrg();
        unit_File::Prg[1] = unit_File::TProgram{u"CO", u"001", u"07", u"00", u"00", u"00"};
        unit_File::WriteEvent(unit_File::Utf8ToText(name));
        EXPECT_TRUE(SavedTable(Bytes(dir / (name + ".DOV"))));
        EXPECT_EQ(Names(), std::vector<std::string>{name + ".DOV"}) << "a temporary file was left";
        fs::remove(dir / (name + ".DOV"));
    }
}

TEST_F(ScheduleSave, ATemporaryFileOfAKilledSaveGoesWithTheNextSaveOfThatName) {
    PutEarlier(dir / "Plan.DOV");
    // What a save killed after it made its temporary file leaves.
    PutFileAt(dir / "Plan.DOV.~k1lled", "PC,0");
    // A save of that name still writing: it holds its file locked.
    PutFileAt(dir / "Plan.DOV.~wr1t1n", "PC,00");
    const int writing = ::open((dir / "Plan.DOV.~wr1t1n").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    // Another schedule's, and a file of the user's that only looks alike.
    PutFileAt(dir / "Other.DOV.~k1lled", "x");
    PutFileAt(dir / "Plan.DOV.~notes.txt", "x");
    unit_File::WriteEvent(u"Plan");
    ::close(writing);
    EXPECT_TRUE(SavedTable(Bytes(dir / "Plan.DOV")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Other.DOV.~k1lled", "Plan.DOV", "Plan.DOV.~notes.txt",
                                                  "Plan.DOV.~wr1t1n"}));
}

// ------------------------------------------------------------- bounds

TEST_F(ScheduleSave, AFileLargerThanAnyScheduleIsRefusedUnread) {
    struct TCase {
        const char* Name;
        std::string Path;
        std::string Reason;
    } cases[] = {
        {"a file one byte over the limit", (dir / "Big.DOV").string(),
         "it is larger than 4 MB, which no schedule is (255 timed entries are 5100 bytes)"},
        {"a device without end", "/dev/zero", "Is a device, not a file"},
    };
    PutFileAt(dir / "Big.DOV", "PC,001,08,30,15,50\r\n" + std::string(unit_File::ScheduleFileLimit - 19, 'x'));
    ASSERT_EQ(fs::file_size(dir / "Big.DOV"), unit_File::ScheduleFileLimit + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        unit_File::Prg[1].PCType = u"PC";
        try {
            unit_File::ReadPrgFile(unit_File::Utf8ToText(c.Path));
            ADD_FAILURE() << "the file was read";
        } catch (const unit_File::EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read file " + c.Path + ": " + c.Reason);
        }
        EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{}) << "a refused file leaves an empty table";
    }
    // At the limit it is still read.
    fs::resize_file(dir / "Big.DOV", unit_File::ScheduleFileLimit);
    unit_File::ReadPrgFile(unit_File::Utf8ToText((dir / "Big.DOV").string()));
    EXPECT_EQ(unit_File::Prg[1].PCType, u"PC");
}

}  // namespace
