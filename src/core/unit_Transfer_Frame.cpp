// unit_Transfer: the schedule frame, byte by byte: header, entry words, check and trailer.
#include <cstdio>
#include <utility>

#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace unit_Transfer {

namespace {

// Packs schedule entries into 32-bit words and words into frames, and takes received frames apart
// again. A word holds the type code in its top 4 bits and the time of day in milliseconds in the
// low 28, which this mask selects; a full day of 86400000 fits. PrgFrame and CheckPrgEncodable
// both go through EntryWordOf, so the check fails on exactly the entries that would fail while a
// frame is built. PrgFrame stops before the check byte and the trailer, whereas CheckFrame expects
// both.
constexpr uint32_t TimeMask = 0x0FFFFFFF;

// One time field read as an integer; the error names entry, field and text.
uint32_t TimeFieldValue(int n, const char16_t* field, const std::u16string& text) {
    int32_t value;
    // A negative number wraps modulo 2^32, so "-1" in HH takes 3600000 away from the word. Empty
    // text is refused, not read as zero.
    if (unit_File::TryStrToInt(text, value)) return static_cast<uint32_t>(value);
    const std::string reason = unit_File::QuotedText(text) + " is not a valid integer value";
    throw TFrameEncodeError(
        n, field,
        n > 0 ? "entry " + std::to_string(n) + ", field " + unit_File::TextToUtf8(field) + ": " + reason
              : "field " + unit_File::TextToUtf8(field) + ": " + reason);
}

// The word of entry n (0 when it is not in the table).
uint32_t EntryWordOf(int n, const unit_File::TProgram& entry) {
    const unit_File::TPrgType* type = unit_File::FindPrgType(entry.PCType);
    // An unknown type encodes like an empty entry, and its time fields are not read.
    if (type == nullptr) return 0;
    // Times are read for timed types only, so text left in the fields of an untimed entry cannot
    // cause an error.
    uint32_t word = type->FrameCode << 28;
    if (type->Timed) {
        // Added, not masked in, modulo 2^32: out-of-range times reach the type code as they would on the device.
        word += TimeFieldValue(n, u"HH", entry.HH) * 3600000u;
        word += TimeFieldValue(n, u"MM", entry.MM) * 60000u;
        word += TimeFieldValue(n, u"SS", entry.SS) * 1000u;
        // This field counts hundredths of a second, hence the factor 10. 08:30:15.25 adds 28800000
        // + 1800000 + 15000 + 250 = 30615250, or 1D326D2 in hexadecimal.
        word += TimeFieldValue(n, u"ms", entry.ms) * 10u;
    }
    return word;
}

uint8_t StationByte(const std::u16string& high, const std::u16string& low) {
    // The $ makes TryStrToInt read hexadecimal: "1" and "2" give 0x12. Two empty digits leave a
    // lone $, which is refused.
    const std::u16string text = u"$" + high + low;
    int32_t value;
    if (!unit_File::TryStrToInt(text, value))
        throw unit_File::EConvertError("station address: '" + unit_File::TextToUtf8(high + low) +
                                       "' is not a hexadecimal number");
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

TStation StationFromText(const std::u16string& hhhh) {
    // Starts from the length test, which the loop can only turn false, so the substr calls below
    // always find their four characters.
    bool hex = hhhh.size() == 4;
    for (const char16_t c : hhhh)
        hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'));
    if (!hex)
        throw unit_File::EConvertError("'" + unit_File::TextToUtf8(hhhh) +
                                       "' is not a station address of four hexadecimal digits");
    // Left to right on the screen: SNum04, SNum03, SNum02, SNum01.
    return TStation{hhhh.substr(3, 1), hhhh.substr(2, 1), hhhh.substr(1, 1), hhhh.substr(0, 1)};
}

// Entry number 0 marks an entry taken on its own, so an error names the field but no entry.
uint32_t PrgEntryWord(const unit_File::TProgram& entry) { return EntryWordOf(0, entry); }

std::u16string PrgFrame(int block, const TStation& station) {
    if (block < 0 || block >= FrameBlocks)
        throw std::out_of_range("block " + std::to_string(block) + " is outside 0 to " + std::to_string(FrameBlocks - 1));
    std::u16string frame;
    frame.reserve(unit_COMM::FrameLength);
    frame += char16_t(unit_COMM::STX);
    // The low half of the address goes first: station "12AB" sends AB, then 12. CheckFrame puts
    // them together again as 0x12AB.
    frame += char16_t(StationByte(station.SNum02, station.SNum01));
    frame += char16_t(StationByte(station.SNum04, station.SNum03));
    frame += char16_t(0x00);
    frame += char16_t(0x00);
    frame += u'E';
    frame += u'F';
    frame += static_cast<char16_t>(block);
    frame += char16_t(0x0F);
    for (int k = 0; k < FrameEntries; ++k) {
        // Table entries count from 1: block 0 holds 1 to 17 and block 14 holds 239 to 255, so the
        // last frame ends exactly at the end of the table.
        const int n = FrameEntries * block + 1 + k;
        const uint32_t word = EntryWordOf(n, unit_File::Prg[n]);
        // Lowest byte first: the word 11D326D2 goes out as D2 26 D3 11. The 9 header bytes and 17
        // words of 4 bytes make the 77 characters returned.
        for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char16_t>((word >> shift) & 0xFF);
    }
    return frame;
}

void CheckPrgEncodable() {
    // The words are thrown away; the call matters only for the exception it raises on a bad time
    // field. The station digits are not covered.
    for (int n = 1; n <= unit_File::PrgMax; ++n) EntryWordOf(n, unit_File::Prg[n]);
}

namespace {

// The fixed bytes of every frame's header, by offset.
constexpr std::pair<size_t, uint8_t> FrameHeaderBytes[] = {{3, 0x00}, {4, 0x00}, {5, 0x45}, {6, 0x46}, {8, 0x0F}};

}  // namespace

// Takes input of any length, even none: each test first makes sure that the bytes it reads exist,
// and a part that is too short counts as failed.
TFrameCheck CheckFrame(const std::vector<uint8_t>& bytes) {
    TFrameCheck check;
    const size_t size = bytes.size();
    check.LengthOK = size == unit_COMM::FrameLength;
    check.STXOK = size >= 1 && bytes[0] == unit_COMM::STX;
    check.ETXOK = size >= 1 && bytes[size - 1] == unit_COMM::ETX;
    if (size >= 3) {
        // The check byte is next to last and covers everything before it, STX included. At least 3
        // bytes are needed here, for the range as well as for the station in bytes 1 and 2.
        check.BCCOK = unit_COMM::FrameBCC(bytes.begin(), bytes.end() - 2) == bytes[size - 2];
        check.Station = static_cast<uint16_t>(bytes[2] << 8 | bytes[1]);
    }
    if (size >= 8) check.Block = bytes[7];
    check.BlockOK = check.Block >= 0 && check.Block < FrameBlocks;
    // Begins as the length test, and the loop can only clear it, so a short frame whose few header
    // bytes match still fails.
    check.HeaderOK = size >= 9;
    for (const auto& [at, value] : FrameHeaderBytes)
        if (size > at && bytes[at] != value) check.HeaderOK = false;
    // The words that lie wholly before the check byte.
    for (size_t at = 9; at + 4 + 2 <= size && check.Words.size() < FrameEntries; at += 4)
        check.Words.push_back(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                              uint32_t(bytes[at + 3]) << 24);
    check.Bytes = bytes;
    return check;
}

// For a result of CheckFrame this is empty exactly when OK() is true. It works from the stored
// copy of the bytes, so the input may be gone by then.
std::string TFrameCheck::Faults() const {
    std::string faults;
    const auto add = [&faults](const std::string& fault) { faults += (faults.empty() ? "" : ", ") + fault; };
    if (!LengthOK) add("length " + std::to_string(Bytes.size()));
    if (!STXOK) add(Bytes.empty() ? "STX missing" : "STX " + unit_File::HexText(Bytes.front(), 2));
    if (!ETXOK) add(Bytes.empty() ? "ETX missing" : "ETX " + unit_File::HexText(Bytes.back(), 2));
    if (!BCCOK) {
        if (Bytes.size() < 3) {
            add("BCC missing");
        } else {
            add("BCC " + unit_File::HexText(Bytes[Bytes.size() - 2], 2) + " expected " +
                unit_File::HexText(unit_COMM::FrameBCC(Bytes.begin(), Bytes.end() - 2), 2));
        }
    }
    // Too short a frame already says so by its length.
    for (const auto& [at, value] : FrameHeaderBytes)
        if (Bytes.size() >= 9 && Bytes[at] != value)
            add("header byte " + std::to_string(at) + " " + unit_File::HexText(Bytes[at], 2) + " expected " +
                unit_File::HexText(value, 2));
    // A block of -1 means the frame ended before byte 7, which the length fault already covers.
    if (Block >= 0 && !BlockOK) add("block " + std::to_string(Block) + " outside 0-" + std::to_string(FrameBlocks - 1));
    return faults;
}

std::string DescribeEntryWord(uint32_t word) {
    const unit_File::TPrgType* type = unit_File::FindPrgTypeByCode(word >> 28);
    const uint32_t time = word & TimeMask;
    char text[48];
    // Tested before the type is used, so an empty entry gives no text whatever type the code 0 may
    // belong to.
    if (word == 0) return "";
    if (type && !type->Timed && time == 0) return type->Name;
    // Only whole hundredths below 24 hours can be written in this form; any other time falls
    // through to the raw word. For 30615250 the divisions give 8, 30, 15 and 25, so "08:30:15.25".
    if (type && type->Timed && time % 10 == 0 && time < 86400000) {
        std::snprintf(text, sizeof text, "%s %02u:%02u:%02u.%02u", type->Name, time / 3600000,
                      time / 60000 % 60, time / 1000 % 60, time % 1000 / 10);
        return text;
    }
    // Nothing the editors can make: show the word itself.
    return "word " + unit_File::HexText(word, 8);
}

}  // namespace unit_Transfer
