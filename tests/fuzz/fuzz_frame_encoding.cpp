// The frame encoding of whatever ReadEvent makes of arbitrary bytes. The input
// is four station caption bytes and then the schedule file. Encoding either
// gives well-formed frames that carry each entry's word, or fails with a
// conversion error naming the entry and field that cannot be encoded; any
// other outcome (a crash, another exception, a bad frame) is a fault. Then the
// transfer itself runs on the fake clock without a port ("Not Comm"): it sends
// nothing when an entry cannot be encoded, else it logs the 15 frames.
#include <string_view>

#include "doubles/fake_clock.h"
#include "fuzz_common.h"
#include "transfer_view.h"

namespace {

// A station caption: mostly a hexadecimal digit, sometimes any character,
// which the window's captions cannot hold but a careless caller could pass.
std::u16string Caption(uint8_t b) {
    if (b >= 0xF0) return std::u16string(1, static_cast<char16_t>(b & 0x0F ? b : 0));
    return std::u16string(1, u"0123456789ABCDEF"[b & 0x0F]);
}

bool StationIsHex(const unit_Transfer::TStation& s) {
    for (const auto* c : {&s.SNum01, &s.SNum02, &s.SNum03, &s.SNum04}) {
        if (c->size() != 1) return false;
        const char16_t d = (*c)[0];
        if (!((d >= u'0' && d <= u'9') || (d >= u'A' && d <= u'F') || (d >= u'a' && d <= u'f'))) return false;
    }
    return true;
}

// The entry word computed independently: type code, plus the time for PC and
// CO, modulo 2^32; false when a time field of a PC or CO entry is no integer.
bool ReferenceWord(const unit_File::TProgram& e, uint32_t& word, std::u16string& badField) {
    word = e.PCType == u"PC" ? 0x10000000u : e.PCType == u"SPC" ? 0x20000000u : e.PCType == u"CO" ? 0x30000000u : 0u;
    if (e.PCType != u"PC" && e.PCType != u"CO") return true;
    const std::pair<const std::u16string*, uint32_t> parts[] = {
        {&e.HH, 3600000u}, {&e.MM, 60000u}, {&e.SS, 1000u}, {&e.ms, 10u}};
    const char16_t* names[] = {u"HH", u"MM", u"SS", u"ms"};
    for (size_t i = 0; i < 4; ++i) {
        int32_t v;
        if (!unit_File::TryStrToInt(*parts[i].first, v)) {
            badField = names[i];
            return false;
        }
        word += static_cast<uint32_t>(v) * parts[i].second;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return -1;
    fuzz::FreshState();
    const unit_Transfer::TStation station{Caption(data[0]), Caption(data[1]), Caption(data[2]), Caption(data[3])};
    fuzz::PutFile("Fuzz.DOV", fuzz::ScheduleBytes(data + 4, size - 4));
    unit_File::ReadEvent(u"Fuzz");

    // The reference: the first entry that cannot be encoded, and every word.
    uint32_t words[unit_File::PrgMax + 1] = {};
    int firstBad = 0;
    std::u16string firstBadField;
    for (int n = 1; n <= unit_File::PrgMax; ++n) {
        std::u16string field;
        if (!ReferenceWord(unit_File::Prg[n], words[n], field) && firstBad == 0) {
            firstBad = n;
            firstBadField = field;
        }
    }

    try {
        unit_Transfer::CheckPrgEncodable();
        FUZZ_CHECK(firstBad == 0, "entry %d cannot be encoded but the check passed", firstBad);
    } catch (const unit_Transfer::TFrameEncodeError& e) {
        FUZZ_CHECK(e.Entry == firstBad && e.Field == firstBadField, "the check named entry %d, expected %d",
                   e.Entry, firstBad);
        FUZZ_CHECK(std::string_view(e.what()).find(std::to_string(e.Entry)) != std::string_view::npos,
                   "the message '%s' does not name the entry", e.what());
    }

    const bool stationOK = StationIsHex(station);
    for (int b = 0; b < unit_Transfer::FrameBlocks; ++b) {
        int bad = 0;
        for (int n = unit_Transfer::FrameEntries * b + 1; n <= unit_Transfer::FrameEntries * (b + 1) && bad == 0; ++n) {
            std::u16string field;
            uint32_t w;
            if (!ReferenceWord(unit_File::Prg[n], w, field)) bad = n;
        }
        std::u16string frame;
        try {
            frame = unit_Transfer::PrgFrame(b, station);
        } catch (const unit_Transfer::TFrameEncodeError& e) {
            FUZZ_CHECK(stationOK && e.Entry == bad, "block %d: error for entry %d, expected %d", b, e.Entry, bad);
            continue;
        } catch (const unit_File::EConvertError& e) {
            FUZZ_CHECK(!stationOK, "block %d: conversion error '%s' with a good station", b, e.what());
            continue;
        }
        FUZZ_CHECK(stationOK && bad == 0, "block %d encoded although entry %d or the station is bad", b, bad);
        FUZZ_CHECK(frame.size() == unit_COMM::FrameLength - 2, "block %d: %zu characters", b, frame.size());
        for (const char16_t c : frame) FUZZ_CHECK(c < 256, "block %d: character %04X is no byte", b, unsigned(c));

        const std::vector<uint8_t> bytes = unit_COMM::CommSendBytes(frame);
        const unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(bytes);
        FUZZ_CHECK(check.OK(), "block %d: frame faults: %s", b, check.Faults().c_str());
        FUZZ_CHECK(check.Block == b && check.Words.size() == unit_Transfer::FrameEntries,
                   "block %d: read back as block %d", b, check.Block);
        FUZZ_CHECK(bytes[5] == 'E' && bytes[6] == 'F' && bytes[8] == 0x0F, "block %d: header", b);
        for (int k = 0; k < unit_Transfer::FrameEntries; ++k) {
            const int n = unit_Transfer::FrameEntries * b + 1 + k;
            FUZZ_CHECK(check.Words[k] == words[n], "entry %d: word %08X, expected %08X", n, check.Words[k],
                       words[n]);
            FUZZ_CHECK(unit_Transfer::PrgEntryWord(unit_File::Prg[n]) == words[n], "entry %d: PrgEntryWord differs", n);
            (void)unit_Transfer::DescribeEntryWord(check.Words[k]);
        }
        FUZZ_CHECK(unit_File::SendLogFrameLine(bytes.data(), bytes.size()).size() == 238, "block %d: frame line length",
                   b);
    }

    // The transfer, addressed when the station is good (no port: the reply
    // wait ends in "Send Error" after the first frame), broadcast otherwise.
    const bool addressed = stationOK && (data[0] & 0x10);
    platform::FakeClockStart(1000);
    TRecordingView view;
    if (addressed) unit_Transfer::btn_SendStyleClick(view);
    for (int slot = 1; slot <= 4 && addressed; ++slot)
        view.Digits[slot] = slot == 1 ? station.SNum01 : slot == 2 ? station.SNum02 : slot == 3 ? station.SNum03
                                                                                                  : station.SNum04;
    std::error_code ec;
    std::filesystem::remove(fuzz::ProgramDir() / "SendLog.Dat", ec);
    const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
    platform::FakeClockStop();
    const bool logged = std::filesystem::exists(fuzz::ProgramDir() / "SendLog.Dat");
    if (firstBad != 0) {
        FUZZ_CHECK(result == unit_Transfer::TTransferResult::EntryError && !logged,
                   "an entry that cannot be encoded was sent");
        FUZZ_CHECK(view.Messages.size() == 1, "%zu messages", view.Messages.size());
    } else if (addressed) {
        FUZZ_CHECK(result == unit_Transfer::TTransferResult::SendError, "addressed without a port: result %d",
                   int(result));
    } else {
        FUZZ_CHECK(result == unit_Transfer::TTransferResult::Sent && view.Messages.empty(), "broadcast: result %d",
                   int(result));
        FUZZ_CHECK(std::filesystem::file_size(fuzz::ProgramDir() / "SendLog.Dat") == 17 + 15 * 240,
                   "the send log does not hold one timestamp and 15 frame lines");
    }
    FUZZ_CHECK(view.StyleEnabled && view.Progress == 0 && !view.CommPanelShown, "the view was not restored");
    return 0;
}
