// dov log: the transfers recorded in a send log, decoded frame by frame.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "unit_Transfer.h"

namespace dov {

namespace {


bool IsDigits(std::u16string_view text) {
    for (const char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// "yyyymmdd hhnnss"
bool IsTimeStampLine(const std::u16string& line) {
    return line.size() == 15 && line[8] == u' ' && IsDigits(std::u16string_view(line).substr(0, 8)) &&
           IsDigits(std::u16string_view(line).substr(9));
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// " XX,XX,...,": false when the line is not a frame line.
bool ParseFrameLine(const std::u16string& line, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (line.size() < 4 || line[0] != u' ' || (line.size() - 1) % 3 != 0) return false;
    for (size_t at = 1; at < line.size(); at += 3) {
        const int high = HexValue(line[at]), low = HexValue(line[at + 1]);
        if (high < 0 || low < 0 || line[at + 2] != u',') return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// "0-14", "0-4, 7"
std::string BlockRanges(const std::vector<int>& blocks) {
    std::string out;
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(blocks[i]);
        if (j > i) out += "-" + std::to_string(blocks[j]);
        i = j + 1;
    }
    return out.empty() ? "none" : out;
}

struct TTransfer {
    std::string Stamp;  // "20261221 101500", or empty for frames before any timestamp
    std::vector<TFrameCheck> Frames;
};

std::string DescribeTransfer(const TTransfer& t) {
    std::string out = t.Stamp.empty() ? "transfer without a timestamp" : "transfer " + t.Stamp;
    std::vector<int> blocks;
    std::vector<uint16_t> stations;
    for (const auto& f : t.Frames) {
        if (f.Block >= 0) blocks.push_back(f.Block);
        if (f.Bytes.size() >= 3 && std::find(stations.begin(), stations.end(), f.Station) == stations.end())
            stations.push_back(f.Station);
    }
    out += ", station";
    for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + Hex4(stations[i]);
    if (stations.empty()) out += " unknown";
    if (stations.size() == 1 && stations[0] == 0xFFFF) out += " (broadcast)";
    out += ", " + std::to_string(t.Frames.size()) + (t.Frames.size() == 1 ? " frame" : " frames") + ", blocks " +
           BlockRanges(blocks) + "\n";
    for (const auto& f : t.Frames) {
        out += "  block " + (f.Block >= 0 ? std::to_string(f.Block) : std::string("?")) + ": " +
               (f.OK() ? std::string("OK") : f.Faults()) + "\n";
        for (size_t k = 0; k < f.Words.size(); ++k) {
            const std::string entry = DescribeEntryWord(f.Words[k]);
            if (entry.empty()) continue;
            const bool numbered = f.Block >= 0 && f.Block < FrameBlocks;
            out += "    " + (numbered ? TextToUtf8(FormatNum(f.Block * FrameEntries + 1 + static_cast<int>(k), 3)) : "word " + std::to_string(k)) +
                   " " + entry + "\n";
        }
    }
    return out;
}

}  // namespace

int Log(const TCommandArgs& args) {
    const std::u16string path = args.Operands.empty() ? SendLogPath() : Utf8ToText(args.Operands[0]);
    const std::vector<std::u16string> lines = ReadScheduleLines(path);

    std::string out, notes;
    bool sound = true;
    std::vector<TTransfer> transfers;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        if (IsTimeStampLine(line)) {
            transfers.push_back(TTransfer{TextToUtf8(line), {}});
        } else if (ParseFrameLine(line, bytes)) {
            if (transfers.empty()) transfers.emplace_back();
            transfers.back().Frames.push_back(CheckFrame(bytes));
            sound = sound && transfers.back().Frames.back().OK();
        } else if (!line.empty()) {
            notes += "line " + std::to_string(i + 1) + ": neither a timestamp nor a frame line\n";
            sound = false;
        }
    }
    for (const auto& t : transfers) out += DescribeTransfer(t);
    if (transfers.empty()) out += "no transfers\n";
    out += notes;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return sound ? ExitOK : ExitBadInput;
}

}  // namespace dov
