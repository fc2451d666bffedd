// dov import on a source of arbitrary bytes, CSV or JSON. Beyond not crashing
// or hanging: a source it takes gives a schedule dov check passes, and that
// schedule shown again (--csv and --json) and imported gives the same bytes; a
// source it refuses leaves the earlier schedule as it was.
#include <fstream>
#include <iterator>

#include "dov/dov.h"
#include "fuzz_common.h"

namespace {

std::string FileBytes(const std::string& name) {
    std::ifstream in(fuzz::ProgramDir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A command's standard output, captured through a file.
std::string Output(const std::string& command, const dov::Args& args) {
    const std::string path = (fuzz::ProgramDir() / "out").string();
    if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
    const int code = dov::RunCommand(command, args);
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    FUZZ_CHECK(code == dov::ExitOK, "dov %s returned %d", command.c_str(), code);
    return FileBytes("out");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetupWithoutOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshState();
    fuzz::PutFile("source", fuzz::ScheduleBytes(data, size));
    const std::string earlier = ",,,,,\r\nkept\r\n";
    fuzz::PutFile("Plan.DOV", earlier);
    const auto path = [](const char* name) { return (fuzz::ProgramDir() / name).string(); };
    bool taken = true;
    try {
        dov::RunCommand("import", {path("source"), path("Plan.DOV")});
    } catch (const dov::TCommandError& e) {
        FUZZ_CHECK(e.Kind == "faults" || e.Kind == "file", "dov import failed as '%s': %s", e.Kind.c_str(), e.what());
        taken = false;
    }
    if (!taken) {
        FUZZ_CHECK(FileBytes("Plan.DOV") == earlier, "a refused source changed the earlier schedule");
        return 0;
    }
    FUZZ_CHECK(dov::RunCommand("check", {path("Plan.DOV")}) == dov::ExitOK, "the imported schedule fails dov check");
    const std::string made = FileBytes("Plan.DOV");
    for (const char* form : {"--csv", "--json"}) {
        fuzz::PutFile("shown", Output("show", {path("Plan.DOV"), form}));
        dov::RunCommand("import", {path("shown"), path("Again.DOV")});
        FUZZ_CHECK(FileBytes("Again.DOV") == made, "show %s and import again changed the schedule", form);
    }
    return 0;
}
