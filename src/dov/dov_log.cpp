// dov log: the transfers recorded in a send log, decoded frame by frame.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "unit_Transfer.h"

namespace dov {

namespace {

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
    for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + HexText(stations[i], 4);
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
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        TSendLogFrame frame;
        if (IsSendLogTimeStamp(line)) {
            transfers.push_back(TTransfer{TextToUtf8(line), {}});
        } else if ((frame = ParseSendLogFrameLine(line)).OK) {
            if (transfers.empty()) transfers.emplace_back();
            transfers.back().Frames.push_back(CheckFrame(frame.Bytes));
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
