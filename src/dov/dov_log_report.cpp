// dov log's report: each transfer in words or as JSON, written as it is told.
#include <algorithm>
#include <cctype>
#include <functional>

#include "dov/dov_log.h"

namespace dov {

namespace {

// "0-14", "0-4, 7"
std::string BlockRanges(const std::vector<int>& blocks) {
    // Runs are built in the order given, without sorting, so a repeated or falling number starts a
    // new run: 0, 1, 1, 2 becomes "0-1, 1-2".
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

// The stations the frames of a transfer were addressed to, in order of appearance.
std::vector<uint16_t> TransferStations(const TTransfer& t) {
    std::vector<uint16_t> stations;
    // A frame under three bytes is left out, the same limit at which FrameJson writes a null
    // station. When all frames are that short the list stays empty and the text says "unknown".
    for (const auto& f : t.Frames)
        if (f.Bytes.size() >= 3 && std::find(stations.begin(), stations.end(), f.Station) == stations.end())
            stations.push_back(f.Station);
    return stations;
}

// The size test comes first because the list may be empty. Frames to FFFF mixed with frames to
// another station do not count as a broadcast.
bool IsBroadcast(const std::vector<uint16_t>& stations) { return stations.size() == 1 && stations[0] == 0xFFFF; }

// The entries a frame carries: entry number (0 past block 14), word index, description.
struct TCarried {
    int No;
    size_t Word;
    std::string Entry;
};
std::vector<TCarried> CarriedEntries(const unit_Transfer::TFrameCheck& f) {
    std::vector<TCarried> carried;
    // A negative block gives no entry number either, so its words also get 0; real numbers start
    // at 1.
    const bool numbered = f.Block >= 0 && f.Block < unit_Transfer::FrameBlocks;
    for (size_t k = 0; k < f.Words.size(); ++k) {
        std::string entry = unit_Transfer::DescribeEntryWord(f.Words[k]);
        // A word without a description is skipped but still counted by k, so numbers keep their
        // gaps: the third word of block 0 is entry 3 even when the second was left out.
        if (entry.empty()) continue;
        carried.push_back(TCarried{numbered ? f.Block * unit_Transfer::FrameEntries + 1 + static_cast<int>(k) : 0, k,
                                   std::move(entry)});
    }
    return carried;
}

// "1", "1 and 2", "1, 2 and 5"
template <typename T>
std::string ListText(const std::vector<T>& items, const std::function<std::string(const T&)>& text) {
    // The first item is tested before the last, so a single item gets no " and ". Callers name T
    // themselves, since it cannot be deduced from a lambda passed as a std::function.
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + text(items[i]);
    return out;
}

std::string TimesText(size_t n) {
    return n == 1 ? "once" : n == 2 ? "twice" : n == 3 ? "three times" : std::to_string(n) + " times";
}

// "blocks 0-2 twice and 3-14 once": how often each block is there, in runs.
std::string BlockCounts(const TTransfer& t) {
    std::vector<size_t> count(unit_Transfer::FrameBlocks, 0);
    for (const auto& f : t.Frames)
        if (f.Block >= 0 && f.Block < unit_Transfer::FrameBlocks) ++count[static_cast<size_t>(f.Block)];
    std::vector<std::pair<std::vector<int>, size_t>> runs;
    for (int b = 0; b < unit_Transfer::FrameBlocks; ++b) {
        const size_t n = count[static_cast<size_t>(b)];
        if (n == 0) continue;
        // A run goes on only while the count is equal and the block adjoins the last one. Blocks
        // 0-2 and 4-5 once each, with 3 missing, make two runs. The empty test must stay first, as
        // back() needs an element.
        if (runs.empty() || runs.back().second != n || runs.back().first.back() + 1 != b) runs.push_back({{}, n});
        runs.back().first.push_back(b);
    }
    return "blocks " + ListText<std::pair<std::vector<int>, size_t>>(runs, [](const auto& run) {
               return BlockRanges(run.first) + " " + TimesText(run.second);
           });
}

std::string DescribeTransfer(const TTransfer& t) {
    std::string out = t.Stamp.empty() ? "transfer without a timestamp" : "transfer " + t.Stamp;
    if (!t.StampFault.empty()) out += " (FAULT timestamp: " + t.StampFault + ")";
    const std::vector<uint16_t> stations = TransferStations(t);
    out += ", station";
    for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + unit_File::HexText(stations[i], 4);
    if (stations.empty()) out += " unknown";
    if (IsBroadcast(stations)) out += " (broadcast)";
    // The frame count takes in every frame, while TransferBlocks drops negative blocks and, for
    // transfers told together, repeats. Two complete transfers told as one show 30 frames beside
    // blocks 0-14.
    out += ", " + std::to_string(t.Frames.size()) + (t.Frames.size() == 1 ? " frame" : " frames") + ", blocks " +
           BlockRanges(TransferBlocks(t)) + "\n";
    if (const std::string uncertain = TransferUncertainty(t); !uncertain.empty())
        out += "  uncertain: " + uncertain + "\n";
    for (const auto& f : t.Frames) {
        out += "  block " + (f.Block >= 0 ? std::to_string(f.Block) : std::string("?")) + ": " +
               (f.OK() ? std::string("OK") : f.Faults()) + "\n";
        for (const auto& c : CarriedEntries(f))
            out +=
                "    " +
                (c.No > 0 ? unit_File::TextToUtf8(unit_File::FormatNum(c.No, 3)) : "word " + std::to_string(c.Word)) +
                " " + c.Entry + "\n";
    }
    return out;
}

// A frame's faults as every document lists faults: one for each check that
// failed, named by the check's key, with the log line.
TJson FrameFaultsJson(const unit_Transfer::TFrameCheck& f, size_t line) {
    // The fault text is cut at each ", " and the lowercased first word of a part becomes its
    // field: "Ab cd, Ef" gives the fields "ab" and "ef". So the wording of a single fault must not
    // contain ", ", and it must begin with the check's key.
    std::vector<TScheduleFault> faults;
    const std::string text = f.Faults();
    for (size_t from = 0; from < text.size();) {
        // The last part has no comma, and min turns npos into the text's length. Without that,
        // npos + 2 would wrap round to 1 and the loop would not end.
        const size_t comma = std::min(text.find(", ", from), text.size());
        const std::string fault = text.substr(from, comma - from);
        std::string field = fault.substr(0, fault.find(' '));
        // tolower is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        faults.push_back(TScheduleFault{static_cast<int>(line), field, fault});
        from = comma + 2;
    }
    return FaultsJson(faults);
}

// The transfer's JSON text, written straight out: a log holds many alike,
// and a document tree built for each costs several times the reading.
class TJsonOut {
public:
    explicit TJsonOut(std::string& out) : Out(out) {}
    TJsonOut& Key(const char* key) {
        // The last character written decides the comma: none right after an opening bracket, one
        // after a finished value. Out must therefore not be empty here, and callers may append
        // brackets to the same string themselves.
        Out += Out.back() == '{' || Out.back() == '[' ? "\"" : ",\"";
        Out += key;
        Out += "\":";
        return *this;
    }
    void Text(const std::string& text) {
        // The scan ends before anything is appended, so handing the whole text to JsonText leaves
        // no half-written string behind.
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '"' || c == '\\')
                return void(Out += JsonText(TJson(text)));  // escapes, and text that is no UTF-8
        Out += '"';
        Out += text;
        Out += '"';
    }
    void TextOrNull(const std::string& text) { text.empty() ? void(Out += "null") : Text(text); }
    void Number(size_t n) { Out += std::to_string(n); }
    // Zero is a real block number and is written as 0; only negative values become null.
    void NumberOrNull(int n) { n < 0 ? void(Out += "null") : Number(static_cast<size_t>(n)); }
    void Bool(bool b) { Out += b ? "true" : "false"; }
    // Nothing is escaped or checked here: the text must already be a complete JSON value.
    void Raw(const std::string& text) { Out += text; }
    // Items of a list, each after a comma but the first.
    void Next(size_t i) {
        if (i > 0) Out += ',';
    }

private:
    std::string& Out;
};

// The writer j must have been made on this same out, because brackets go in directly and Key looks
// at the last character.
void FrameJson(TJsonOut& j, std::string& out, const unit_Transfer::TFrameCheck& f, size_t line) {
    out += '{';
    j.Key("line").Number(line);
    j.Key("block").NumberOrNull(f.Block);
    j.Key("station").TextOrNull(f.Bytes.size() >= 3 ? unit_File::HexText(f.Station, 4) : "");
    j.Key("ok").Bool(f.OK());
    j.Key("checks");
    out += '{';
    j.Key("length").Bool(f.LengthOK);
    j.Key("stx").Bool(f.STXOK);
    j.Key("etx").Bool(f.ETXOK);
    j.Key("bcc").Bool(f.BCCOK);
    j.Key("header").Bool(f.HeaderOK);
    j.Key("block").Bool(f.BlockOK);
    out += '}';
    // The fault list needs a document tree, so it is built only for a frame that failed a check.
    j.Key("faults").Raw(f.OK() ? "[]" : JsonText(FrameFaultsJson(f, line)));
    j.Key("entries");
    out += '[';
    const std::vector<TCarried> carried = CarriedEntries(f);
    for (size_t i = 0; i < carried.size(); ++i) {
        const TCarried& c = carried[i];
        std::string type, time;
        EntryWordParts(f.Words[c.Word], type, time);
        j.Next(i);
        out += '{';
        // CarriedEntries marks a missing number with 0, which NumberOrNull would print, so it is
        // turned into -1 to come out as null.
        j.Key("no").NumberOrNull(c.No > 0 ? c.No : -1);
        j.Key("index").Number(c.Word);
        j.Key("type").Text(type);
        j.Key("time").Text(time);
        j.Key("word").Text(unit_File::HexText(f.Words[c.Word], 8));
        j.Key("entry").Text(c.Entry);
        out += '}';
    }
    out += "]}";
}

std::string TransferJson(const TTransfer& t) {
    // The opening brace must be there before the first Key, which reads the last character. No
    // line break gets into the text, since control characters are escaped and JsonText is compact
    // by default; the report relies on that for its one line per transfer.
    std::string out = "{";
    TJsonOut j(out);
    j.Key("line").Number(t.Line);
    j.Key("timestamp").TextOrNull(t.Stamp);
    j.Key("timestamp_fault").TextOrNull(t.StampFault);
    const std::vector<uint16_t> found = TransferStations(t);
    j.Key("stations");
    out += '[';
    for (size_t i = 0; i < found.size(); ++i) {
        j.Next(i);
        j.Text(unit_File::HexText(found[i], 4));
    }
    out += ']';
    j.Key("broadcast").Bool(IsBroadcast(found));
    j.Key("blocks");
    out += '[';
    const std::vector<int> blocks = TransferBlocks(t);
    for (size_t i = 0; i < blocks.size(); ++i) {
        j.Next(i);
        j.Number(static_cast<size_t>(blocks[i]));
    }
    out += ']';
    const std::string uncertain = TransferUncertainty(t);
    j.Key("uncertain").Raw(uncertain.empty() ? "null" : JsonText(TJson{{"message", uncertain}, {"transfers", t.Members}}));
    j.Key("frames");
    out += '[';
    // Frames and Lines run in parallel: whoever adds, joins or reorders frames must do the same to
    // their lines.
    for (size_t k = 0; k < t.Frames.size(); ++k) {
        j.Next(k);
        FrameJson(j, out, t.Frames[k], t.Lines[k]);
    }
    out += "]}";
    return out;
}

}  // namespace

std::string TransferUncertainty(const TTransfer& t) {
    if (t.Members.size() < 2) return "";
    return std::to_string(t.Members.size()) + " transfers begun at lines " +
           ListText<size_t>(t.Members, [](const size_t& line) { return std::to_string(line); }) +
           ", in the same second to the same station, went on at the same block: the log cannot tell their frames "
           "apart, so they are told together (" + BlockCounts(t) + ")";
}

std::vector<int> TransferBlocks(const TTransfer& t) {
    // Repeats are dropped only for transfers told together. A transfer told exactly keeps each
    // block as its frames came, so a block sent twice shows twice.
    std::vector<bool> present(unit_Transfer::FrameBlocks, false);
    std::vector<int> blocks;
    for (const auto& f : t.Frames) {
        if (f.Block < 0) continue;
        // The upper bound guards the index into present; a block past the last one has no slot
        // there and is kept each time.
        if (f.Block < unit_Transfer::FrameBlocks && t.Members.size() > 1) {
            if (present[static_cast<size_t>(f.Block)]) continue;
            present[static_cast<size_t>(f.Block)] = true;
        }
        blocks.push_back(f.Block);
    }
    // Joined frames interleave, so first appearances may be out of order: 0, 2, 0, 1 leaves 0, 2,
    // 1, which BlockRanges would not print as "0-2" unsorted.
    if (t.Members.size() > 1) std::sort(blocks.begin(), blocks.end());
    return blocks;
}

TLogReport::TLogReport(std::ostream& out, bool json, const std::string& file) : Out(out), Json(json), File(file) {}

void TLogReport::Head() {
    // Transfer and End both come through here, and Begun keeps the head from being written twice.
    // Text output has no head but sets Begun too, so a later read failure is then told within the
    // report.
    if (Json && !Begun) PrintRaw(Out, "{\"file\":" + JsonText(File) + ",\"transfers\":[\n");
    Begun = true;
}

void TLogReport::Transfer(const TTransfer& t) {
    Head();
    // One transfer a line, the comma before it: each line is whole once told.
    if (Json) PrintRaw(Out, std::string(Transfers == 0 ? "" : ",") + TransferJson(t) + "\n");
    else PrintRaw(Out, DescribeTransfer(t));
    // Counted after writing, because zero means both "no comma yet" and, in End, "no transfers".
    ++Transfers;
}

void TLogReport::Note(size_t line, const std::string& text) {
    // Notes wait in memory until End, as they follow the transfers in the output, so the limit
    // also bounds memory. With 1003 notes, 1000 are listed and MoreNotes is 3.
    if (Notes.size() < NoteLimit) Notes.emplace_back(line, text);
    else ++MoreNotes;
}

void TLogReport::End(bool sound, const TJson* error) {
    // A log without transfers gets its head here, so the JSON document is still complete, with an
    // empty list. Call End once and last, since it closes that list.
    Head();
    if (Json) {
        // Made an array explicitly so that no notes print as [] and not as null.
        TJson notes = TJson::array();
        for (const auto& [line, text] : Notes) notes.push_back({{"line", line}, {"message", text}});
        PrintRaw(Out, "],\"notes\":" + JsonText(notes) + ",\"more_notes\":" + std::to_string(MoreNotes) +
                          ",\"sound\":" + (sound ? "true" : "false") +
                          (error ? ",\"error\":" + JsonText(*error) : std::string()) + "}\n");
        return;
    }
    // The text form uses neither sound nor error: Log reports those through its exit code and the
    // error stream.
    std::string out = Transfers == 0 ? "no transfers\n" : "";
    for (const auto& [line, text] : Notes) out += "line " + std::to_string(line) + ": " + text + "\n";
    if (MoreNotes > 0) out += "and " + std::to_string(MoreNotes) + " more lines not understood\n";
    PrintRaw(Out, out);
}

}  // namespace dov
