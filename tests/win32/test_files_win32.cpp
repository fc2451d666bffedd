// Schedule files and the send log through the Win32 file layer: CR LF text in
// the ANSI code page, whole replacement with MoveFileExW, the reasons Windows
// gives when a file cannot be written.
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/errors.h"
#include "platform/files.h"

// After our own headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace {

constexpr int ErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED

class FilesWin32 : public FreshState {
protected:
    // The names in the program directory, to see that no temporary file stays.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FilesWin32, SavedScheduleIsCrLfTextAndLoadsBack) {
    unit_File::SetPrgType(1, u"PC");
    unit_File::SetPrgTime(1, unit_File::TPrgTimeField::HH, u"08");
    unit_File::SetPrgType(2, u"CO");
    unit_File::RenumberPrg();
    const unit_File::TProgram first = unit_File::Prg[1], second = unit_File::Prg[2];
    unit_File::WriteEvent(u"Plan");
    const std::string bytes = FileBytes("Plan.DOV");
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 255u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "a bare LF";

    unit_File::ClearPrg();
    unit_File::ReadEvent(u"plan");  // Windows matches file names ignoring case
    EXPECT_EQ(unit_File::Prg[1], first);
    EXPECT_EQ(unit_File::Prg[2], second);
}

TEST_F(FilesWin32, SavingAgainReplacesTheFileWhole) {
    PutFile("Plan.DOV", std::string(20000, 'x'));
    unit_File::WriteEvent(u"Plan");
    EXPECT_EQ(FileBytes("Plan.DOV").size(), 255u * 7u) << "empty entries are six empty fields: \",,,,,\" CR LF";
    EXPECT_EQ(Names(), std::vector<std::string>{"Plan.DOV"}) << "a temporary file stayed";
}

TEST_F(FilesWin32, AFolderInTheWayIsAccessDeniedAndNothingIsLeft) {
    std::filesystem::create_directory(dir / "Plan.DOV");
    try {
        unit_File::WriteEvent(u"Plan");
        FAIL() << "no exception";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ErrorAccessDenied) << e.what();
        EXPECT_NE(std::string(e.what()).find("Plan.DOV"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Plan.DOV"));
    EXPECT_EQ(Names(), std::vector<std::string>{"Plan.DOV"}) << "a temporary file stayed";

    std::filesystem::create_directory(dir / "SendLog.Dat");
    try {
        unit_File::WriteSendLog(u"line");
        FAIL() << "no exception";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ErrorAccessDenied) << e.what();
        EXPECT_NE(std::string(e.what()).find(unit_File::TextToUtf8(unit_File::App.Path) + "SendLog.Dat"),
                  std::string::npos)
            << e.what();
    }
}

// A save never puts its file in place of a device or a pipe: refused with
// what the target is, before any temporary file is made.
TEST_F(FilesWin32, ADeviceOrAPipeIsNeverReplaced) {
    const std::u16string pipeName = u"\\\\.\\pipe\\dov-test-" + unit_File::Utf8ToText(std::to_string(::GetCurrentProcessId()));
    const HANDLE pipe = ::CreateNamedPipeW(reinterpret_cast<const wchar_t*>(pipeName.c_str()), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const struct {
        std::u16string Path;
        platform::TNotAFile Kind;
    } cases[] = {
        {u"\\\\.\\NUL", platform::TNotAFile::Device},
        {pipeName, platform::TNotAFile::Fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(unit_File::TextToUtf8(c.Path));
        EXPECT_FALSE(platform::FileReplaceAll(c.Path, "PC,001,08,00,00,00\r\n"));
        EXPECT_EQ(platform::LastError(), platform::NotAFileError(c.Kind))
            << platform::SysErrorMessage(platform::LastError());
    }
    ::CloseHandle(pipe);
}

// "-" is standard input: a pipe is read to its end, where ReadFile reports
// the writer's close as ERROR_BROKEN_PIPE, both whole and piece by piece.
TEST_F(FilesWin32, ADashReadsStandardInputFromAPipeToItsEnd) {
    const std::string content = "PC,001,06,30,00,00\r\n" + std::string(20000, 'x');
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "FileReadAll" : "FileOpenRead and FileRead");
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 65536));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writeEnd, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
        CloseHandle(writeEnd);
        SetStdHandle(STD_INPUT_HANDLE, readEnd);
        std::string got;
        if (whole) {
            EXPECT_TRUE(platform::FileReadAll(platform::StandardInputPath, got)) << GetLastError();
        } else {
            const intptr_t file = platform::FileOpenRead(platform::StandardInputPath);
            ASSERT_NE(file, -1) << GetLastError();
            char buffer[4096];
            for (size_t n = 0; platform::FileRead(file, buffer, sizeof buffer, n) && n > 0;) got.append(buffer, n);
            platform::FileClose(file);
        }
        SetStdHandle(STD_INPUT_HANDLE, saved);
        CloseHandle(readEnd);
        EXPECT_EQ(got.size(), content.size());
        EXPECT_EQ(got == content, true);
    }
}

TEST(ExecutablePathWin32, IsTheModuleWithBackslashes) {
    const std::string path = unit_File::TextToUtf8(platform::ExecutablePath());
    EXPECT_EQ(platform::PathDelimiter(), u'\\');
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.substr(path.rfind('\\') + 1), "test_files_win32.exe") << path;
}

}  // namespace
