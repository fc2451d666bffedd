// File names as dov shows them on standard output and in its messages: escaped
// as dov check shows file contents (\x1B), so that a name made to move the
// cursor or retitle the terminal shows as text. Only POSIX file names hold
// control characters; a colon there is a name's own character.
#include <filesystem>

#include "dov_in_process.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

class DovNamesShown : public FreshState {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// What names a file on standard output or in a message is escaped as dov check shows it.
TEST_F(DovNamesShown, FileNamesAreShownEscaped) {
    const std::string odd = "odd\x1B]0;x\x07name";
    PutFile(odd + ".csv", "no,type,hh,mm,ss,ms\n1,SPC,,,,\n");
    const std::string shown = "odd\\x1B]0;x\\x07name";
    const TDovRun made = RunDovInProcess({"import", Path(odd + ".csv"), Path("Plan.DOV")});
    EXPECT_EQ(made.Code, 0) << made.Err;
    EXPECT_EQ(made.Out, Path("Plan.DOV") + ": 1 entry (0 PC, 1 SPC, 0 CO) from " + Path(shown + ".csv") + "\n");
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {{"import", Path(odd + ".missing"), Path("B.DOV")}, "Cannot read file "},
        {{"show", Path(odd + ".DOV")}, "Cannot read file "},
        {{"check", Path(odd + ".DOV")}, "Cannot read file "},
        {{"frames", Path(odd + ".DOV")}, "Cannot read file "},
        {{"log", Path(odd + ".Dat")}, "Cannot read file "},
        {{"import", Path(odd + ".csv"), Path(odd + "/B.DOV")}, "Cannot create file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        const TDovRun run = RunDovInProcess(c.Args);
        EXPECT_NE(run.Err.find(c.Says + dir.string() + "/" + shown), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\x1B'), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\x07'), std::string::npos) << run.Err;
    }
}

// A colon before the last "/" is a folder's: the schedule's name is the last part.
TEST_F(DovNamesShown, AColonInAFolderIsNoPartOfTheName) {
    PutFile("a.csv", "no,type,hh,mm,ss,ms\n1,SPC,,,,\n");
    fs::create_directory(dir / "sub:folder");
    const TDovRun run = RunDovInProcess({"import", Path("a.csv"), Path("sub:folder/Plan.DOV")});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_TRUE(fs::exists(dir / "sub:folder" / "Plan.DOV"));
}

}  // namespace
