// The decoders that meet bytes from outside: CheckFrame on a frame as it came
// off the wire, `dov log` on a send log of arbitrary bytes, and `dov simulate`
// on whatever arrives on its line. The first input byte picks which. Neither may crash, hang or leave with an exception other
// than a file error; a frame is sound exactly when no fault is reported.
#include <cstring>

#include "dov/dov.h"
#include "fuzz_common.h"

namespace {

void CheckOneFrame(const std::vector<uint8_t>& bytes) {
    const unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(bytes);
    const std::string faults = check.Faults();
    FUZZ_CHECK(check.OK() == faults.empty(), "OK() is %d but the faults are '%s'", int(check.OK()), faults.c_str());
    FUZZ_CHECK(check.Words.size() <= unit_Transfer::FrameEntries, "%zu words", check.Words.size());
    FUZZ_CHECK((check.Block >= 0) == (bytes.size() >= 8), "block %d of a %zu-byte frame", check.Block,
               bytes.size());
    if (check.OK()) {
        uint8_t bcc = 0;
        for (size_t i = 1; i + 2 < bytes.size(); ++i) bcc ^= bytes[i];
        FUZZ_CHECK(bytes.size() == unit_COMM::FrameLength && bytes.front() == unit_COMM::STX &&
                       bytes.back() == unit_COMM::ETX && bytes[bytes.size() - 2] == bcc,
                   "a frame with faults was found sound");
    }
    for (const uint32_t word : check.Words) (void)unit_Transfer::DescribeEntryWord(word);
}

void DecodeLog(const std::string& bytes) {
    fuzz::PutFile("SendLog.Dat", bytes);
    const std::string path = (fuzz::ProgramDir() / "SendLog.Dat").string();
    int code = -1;
    try {
        code = dov::RunCommand("log", {path});
    } catch (const unit_File::EInOutError&) {
        return;
    }
    FUZZ_CHECK(code == dov::ExitOK || code == dov::ExitBadInput, "dov log returned %d", code);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetupWithoutOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    fuzz::FreshState();
    if (data[0] & 1)
        DecodeLog(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    else if (data[0] & 2)
        dov::SimulateDecode(std::vector<uint8_t>(data + 1, data + size));
    else
        CheckOneFrame(std::vector<uint8_t>(data + 1, data + size));
    return 0;
}
