// dov log: the transfers recorded in a send log, decoded frame by frame.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "dov/dov.h"
#include "dov/dov_json.h"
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

// The stations the frames of a transfer were addressed to, in order of appearance.
std::vector<uint16_t> TransferStations(const TTransfer& t) {
    std::vector<uint16_t> stations;
    for (const auto& f : t.Frames)
        if (f.Bytes.size() >= 3 && std::find(stations.begin(), stations.end(), f.Station) == stations.end())
            stations.push_back(f.Station);
    return stations;
}

std::vector<int> TransferBlocks(const TTransfer& t) {
    std::vector<int> blocks;
    for (const auto& f : t.Frames)
        if (f.Block >= 0) blocks.push_back(f.Block);
    return blocks;
}

bool IsBroadcast(const std::vector<uint16_t>& stations) { return stations.size() == 1 && stations[0] == 0xFFFF; }

// The entries a frame carries: entry number (0 past block 14), word index, description.
struct TCarried {
    int No;
    size_t Word;
    std::string Entry;
};
std::vector<TCarried> CarriedEntries(const TFrameCheck& f) {
    std::vector<TCarried> carried;
    const bool numbered = f.Block >= 0 && f.Block < FrameBlocks;
    for (size_t k = 0; k < f.Words.size(); ++k) {
        std::string entry = DescribeEntryWord(f.Words[k]);
        if (entry.empty()) continue;
        carried.push_back(TCarried{numbered ? f.Block * FrameEntries + 1 + static_cast<int>(k) : 0, k, std::move(entry)});
    }
    return carried;
}

std::string DescribeTransfer(const TTransfer& t) {
    std::string out = t.Stamp.empty() ? "transfer without a timestamp" : "transfer " + t.Stamp;
    const std::vector<uint16_t> stations = TransferStations(t);
    out += ", station";
    for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + HexText(stations[i], 4);
    if (stations.empty()) out += " unknown";
    if (IsBroadcast(stations)) out += " (broadcast)";
    out += ", " + std::to_string(t.Frames.size()) + (t.Frames.size() == 1 ? " frame" : " frames") + ", blocks " +
           BlockRanges(TransferBlocks(t)) + "\n";
    for (const auto& f : t.Frames) {
        out += "  block " + (f.Block >= 0 ? std::to_string(f.Block) : std::string("?")) + ": " +
               (f.OK() ? std::string("OK") : f.Faults()) + "\n";
        for (const auto& c : CarriedEntries(f))
            out += "    " + (c.No > 0 ? TextToUtf8(FormatNum(c.No, 3)) : "word " + std::to_string(c.Word)) + " " +
                   c.Entry + "\n";
    }
    return out;
}

TJson TransferJson(const TTransfer& t) {
    TJson stations = TJson::array();
    const std::vector<uint16_t> found = TransferStations(t);
    for (const uint16_t s : found) stations.push_back(HexText(s, 4));
    TJson frames = TJson::array();
    for (const auto& f : t.Frames) {
        TJson entries = TJson::array();
        for (const auto& c : CarriedEntries(f))
            entries.push_back({{"no", c.No > 0 ? TJson(c.No) : TJson()}, {"word", c.Word}, {"entry", c.Entry}});
        frames.push_back({{"block", f.Block >= 0 ? TJson(f.Block) : TJson()},
                          {"station", f.Bytes.size() >= 3 ? TJson(HexText(f.Station, 4)) : TJson()},
                          {"ok", f.OK()},
                          {"checks", {{"length", f.LengthOK}, {"stx", f.STXOK}, {"etx", f.ETXOK}, {"bcc", f.BCCOK}}},
                          {"faults", f.Faults()},
                          {"entries", entries}});
    }
    return {{"timestamp", t.Stamp.empty() ? TJson() : TJson(t.Stamp)},
            {"stations", stations},
            {"broadcast", IsBroadcast(found)},
            {"blocks", TransferBlocks(t)},
            {"frames", frames}};
}

// The report, text or JSON, written transfer by transfer as each is complete;
// the lines not understood come after the transfers.
class TLogReport {
public:
    TLogReport(bool json, const std::string& file) : Json(json) {
        if (Json) PrintRaw("{\"file\":" + JsonText(file) + ",\"transfers\":[");
    }
    void Transfer(const TTransfer& t) {
        if (Json) PrintRaw(std::string(Transfers == 0 ? "\n" : ",\n") + JsonText(TransferJson(t)));
        else PrintRaw(DescribeTransfer(t));
        ++Transfers;
    }
    void Note(size_t line, const std::string& text) { Notes.emplace_back(line, text); }
    void End(bool sound) {
        if (Json) {
            TJson notes = TJson::array();
            for (const auto& [line, text] : Notes) notes.push_back({{"line", line}, {"message", text}});
            PrintRaw("\n],\"notes\":" + JsonText(notes) + ",\"sound\":" + (sound ? "true" : "false") + "}\n");
            return;
        }
        std::string out = Transfers == 0 ? "no transfers\n" : "";
        for (const auto& [line, text] : Notes) out += "line " + std::to_string(line) + ": " + text + "\n";
        PrintRaw(out);
    }

private:
    bool Json;
    size_t Transfers = 0;
    std::vector<std::pair<size_t, std::string>> Notes;
};

}  // namespace

int Log(const TCommandArgs& args) {
    const std::u16string path = args.Operands.empty() ? SendLogPath() : Utf8ToText(args.Operands[0]);
    const std::vector<std::u16string> lines = ReadScheduleLines(path);

    TLogReport report(args.Flag("--json"), TextToUtf8(path));
    bool sound = true;
    std::optional<TTransfer> transfer;  // the one being read
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        TSendLogFrame frame;
        if (IsSendLogTimeStamp(line)) {
            if (transfer) report.Transfer(*transfer);
            transfer = TTransfer{TextToUtf8(line), {}};
        } else if ((frame = ParseSendLogFrameLine(line)).OK) {
            if (!transfer) transfer.emplace();
            transfer->Frames.push_back(CheckFrame(frame.Bytes));
            sound = sound && transfer->Frames.back().OK();
        } else if (!line.empty()) {
            report.Note(i + 1, "neither a timestamp nor a frame line");
            sound = false;
        }
    }
    if (transfer) report.Transfer(*transfer);
    report.End(sound);
    return sound ? ExitOK : ExitBadInput;
}

}  // namespace dov
