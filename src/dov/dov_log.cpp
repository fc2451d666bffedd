// dov log: the transfers recorded in a send log, decoded frame by frame.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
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
    std::string StampFault;  // what is wrong with its date and time, "" when nothing
    std::vector<unit_Transfer::TFrameCheck> Frames;
    std::vector<size_t> Lines;  // of each frame in the log
};

// A transfer holds 15 frames; a log that runs on without timestamps is
// reported in pieces of this many, so memory stays that of one transfer.
constexpr size_t TransferFrameLimit = 1000;
// The lines not understood are listed up to this many, then counted.
constexpr size_t NoteLimit = 1000;

// The send log read line by line: never more than one line in memory, and
// none longer than SendLogLineLimit (a file with such a line is no send log).
class TLogLines {
public:
    explicit TLogLines(const std::u16string& path) : Path(path), File(platform::FileOpenRead(path)) {
        if (File == -1) Fail();
    }
    ~TLogLines() { platform::FileClose(File); }
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;

    // The next line without its line end; false at the end of the file.
    // tooLong: the line is longer than the limit; line is empty, and the rest
    // of it is left unread.
    bool Next(std::string& line, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        for (;;) {
            if (At == End) {
                size_t got = 0;
                if (!platform::FileRead(File, Buffer.data(), Buffer.size(), got)) Fail();
                if (got == 0) return any && line.size() > unit_File::SendLogLineLimit ? TooLong(line, tooLong) : any;
                At = 0;
                End = got;
            }
            any = true;
            const char* start = Buffer.data() + At;
            const char* lf = static_cast<const char*>(std::memchr(start, '\n', End - At));
            const size_t n = lf ? static_cast<size_t>(lf - start) : End - At;
            // One byte more than the limit may be the CR of a CR LF: the
            // limit is the same for both line ends.
            if (line.size() + n > unit_File::SendLogLineLimit + 1) return TooLong(line, tooLong);
            line.append(start, n);
            At += n;
            if (lf) {
                ++At;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line.size() > unit_File::SendLogLineLimit ? TooLong(line, tooLong) : true;
            }
        }
    }

private:
    static bool TooLong(std::string& line, bool& tooLong) {
        tooLong = true;
        line.clear();
        return true;
    }
    [[noreturn]] void Fail() {
        const uint32_t code = platform::LastError();
        throw unit_File::EInOutError(static_cast<int>(code),
                          "Cannot read file " + unit_File::PrintableText(Path) + ": " + platform::SysErrorMessage(code));
    }
    std::u16string Path;
    intptr_t File;
    std::vector<char> Buffer = std::vector<char>(64 * 1024);
    size_t At = 0, End = 0;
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
std::vector<TCarried> CarriedEntries(const unit_Transfer::TFrameCheck& f) {
    std::vector<TCarried> carried;
    const bool numbered = f.Block >= 0 && f.Block < unit_Transfer::FrameBlocks;
    for (size_t k = 0; k < f.Words.size(); ++k) {
        std::string entry = unit_Transfer::DescribeEntryWord(f.Words[k]);
        if (entry.empty()) continue;
        carried.push_back(TCarried{numbered ? f.Block * unit_Transfer::FrameEntries + 1 + static_cast<int>(k) : 0, k,
                                   std::move(entry)});
    }
    return carried;
}

std::string DescribeTransfer(const TTransfer& t) {
    std::string out = t.Stamp.empty() ? "transfer without a timestamp" : "transfer " + t.Stamp;
    if (!t.StampFault.empty()) out += " (FAULT timestamp: " + t.StampFault + ")";
    const std::vector<uint16_t> stations = TransferStations(t);
    out += ", station";
    for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + unit_File::HexText(stations[i], 4);
    if (stations.empty()) out += " unknown";
    if (IsBroadcast(stations)) out += " (broadcast)";
    out += ", " + std::to_string(t.Frames.size()) + (t.Frames.size() == 1 ? " frame" : " frames") + ", blocks " +
           BlockRanges(TransferBlocks(t)) + "\n";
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
    std::vector<TScheduleFault> faults;
    const std::string text = f.Faults();
    for (size_t from = 0; from < text.size();) {
        const size_t comma = std::min(text.find(", ", from), text.size());
        const std::string fault = text.substr(from, comma - from);
        std::string field = fault.substr(0, fault.find(' '));
        for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        faults.push_back(TScheduleFault{static_cast<int>(line), field, fault});
        from = comma + 2;
    }
    return FaultsJson(faults);
}

TJson TransferJson(const TTransfer& t) {
    TJson stations = TJson::array();
    const std::vector<uint16_t> found = TransferStations(t);
    for (const uint16_t s : found) stations.push_back(unit_File::HexText(s, 4));
    TJson frames = TJson::array();
    for (size_t k = 0; k < t.Frames.size(); ++k) {
        const unit_Transfer::TFrameCheck& f = t.Frames[k];
        TJson entries = TJson::array();
        for (const auto& c : CarriedEntries(f)) {
            std::string type, time;
            EntryWordParts(f.Words[c.Word], type, time);
            entries.push_back({{"no", c.No > 0 ? TJson(c.No) : TJson()},
                               {"index", c.Word},
                               {"type", type},
                               {"time", time},
                               {"word", unit_File::HexText(f.Words[c.Word], 8)},
                               {"entry", c.Entry}});
        }
        frames.push_back({{"line", t.Lines[k]},
                          {"block", f.Block >= 0 ? TJson(f.Block) : TJson()},
                          {"station", f.Bytes.size() >= 3 ? TJson(unit_File::HexText(f.Station, 4)) : TJson()},
                          {"ok", f.OK()},
                          {"checks",
                           {{"length", f.LengthOK},
                            {"stx", f.STXOK},
                            {"etx", f.ETXOK},
                            {"bcc", f.BCCOK},
                            {"header", f.HeaderOK},
                            {"block", f.BlockOK}}},
                          {"faults", FrameFaultsJson(f, t.Lines[k])},
                          {"entries", entries}});
    }
    return {{"timestamp", t.Stamp.empty() ? TJson() : TJson(t.Stamp)},
            {"timestamp_fault", t.StampFault.empty() ? TJson() : TJson(t.StampFault)},
            {"stations", stations},
            {"broadcast", IsBroadcast(found)},
            {"blocks", TransferBlocks(t)},
            {"frames", frames}};
}

// The report, text or JSON. Text is written transfer by transfer as each is
// told; the JSON document is built whole and written at the end, so a log that
// cannot be read to its end leaves nothing on standard output.
class TLogReport {
public:
    TLogReport(std::ostream& out, bool json, const std::string& file) : Out(out), Json(json) {
        if (Json) Document = "{\"file\":" + JsonText(file) + ",\"transfers\":[";
    }
    void Transfer(const TTransfer& t) {
        if (Json) Document += std::string(Transfers == 0 ? "\n" : ",\n") + JsonText(TransferJson(t));
        else PrintRaw(Out, DescribeTransfer(t));
        ++Transfers;
    }
    void Note(size_t line, const std::string& text) {
        if (Notes.size() < NoteLimit) Notes.emplace_back(line, text);
        else ++MoreNotes;
    }
    void End(bool sound) {
        if (Json) {
            TJson notes = TJson::array();
            for (const auto& [line, text] : Notes) notes.push_back({{"line", line}, {"message", text}});
            PrintRaw(Out, Document + "\n],\"notes\":" + JsonText(notes) + ",\"more_notes\":" + std::to_string(MoreNotes) +
                     ",\"sound\":" + (sound ? "true" : "false") + "}\n");
            return;
        }
        std::string out = Transfers == 0 ? "no transfers\n" : "";
        for (const auto& [line, text] : Notes) out += "line " + std::to_string(line) + ": " + text + "\n";
        if (MoreNotes > 0) out += "and " + std::to_string(MoreNotes) + " more lines not understood\n";
        PrintRaw(Out, out);
    }

private:
    std::ostream& Out;
    bool Json;
    std::string Document;
    size_t Transfers = 0;
    std::vector<std::pair<size_t, std::string>> Notes;
    size_t MoreNotes = 0;
};

// The default send log is not there: nothing was sent from this program folder yet.
bool NoSendLogYet(const std::u16string& path) {
    const intptr_t file = platform::FileOpenRead(path);
    if (file != -1) {
        platform::FileClose(file);
        return false;
    }
    return platform::ErrorKind(platform::LastError()) == platform::TErrorKind::NotFound;
}

// The transfers of a log whose senders wrote at the same time. Two senders on
// two ports append to one log line by line; a sender whose next line finds
// another's after its own last one first repeats its transfer's timestamp
// line. So the log is a run of pieces, each a timestamp line and frame lines
// in block order, and a piece that goes on a transfer begun earlier carries
// that transfer's timestamp, station and next block. Such a piece is never
// the continuation of the transfer whose line stands right before it (that
// sender would have needed no timestamp), which tells apart even two
// broadcasts begun in the same second. Transfers are told in the order they
// began, each once no piece can go on it any more (its block 14 came and a
// piece began after it) or once too many are open.
class TLogTransfers {
public:
    explicit TLogTransfers(TLogReport& report) : Report(report) {}

    // A timestamp line: a piece begins; whose it is, its first frame decides.
    void Stamp(const std::string& stamp, const std::string& fault) {
        ClosePiece();
        TellFinished();
        Piece = TTransfer{stamp, fault, {}, {}};
    }

    void Frame(size_t number, const unit_Transfer::TFrameCheck& frame) {
        if (Piece) {
            Current = Owner(*Piece, frame);
            Piece.reset();
        } else if (Current == nullptr) {
            Open.push_back(TTransfer{});  // frames before any timestamp
            Current = &Open.back();
        }
        if (Current->Frames.size() == TransferFrameLimit) {
            Report.Note(number, "more than " + std::to_string(TransferFrameLimit) +
                                    " frames in one transfer; the rest are told as a transfer of their own");
            Open.push_back(TTransfer{Current->Stamp, Current->StampFault, {}, {}});
            Current = &Open.back();
            Overrun = true;
        }
        Current->Frames.push_back(frame);
        Current->Lines.push_back(number);
        while (Open.size() > OpenLimit) TellFront();
    }

    void End() {
        ClosePiece();
        while (!Open.empty()) TellFront();
    }

    bool Overrun = false;  // a transfer ran past TransferFrameLimit

private:
    // A timestamp line with no frame after it is a transfer of its own.
    void ClosePiece() {
        if (!Piece) return;
        Open.push_back(std::move(*Piece));
        Piece.reset();
        Current = &Open.back();
    }

    // The transfer an earlier piece began that this piece goes on, else a new one.
    TTransfer* Owner(TTransfer& piece, const unit_Transfer::TFrameCheck& first) {
        if (first.Block > 0 && !piece.Stamp.empty()) {
            for (auto& t : Open) {
                if (&t == Current || t.Stamp != piece.Stamp || t.Frames.empty() || Finished(t)) continue;
                const unit_Transfer::TFrameCheck& last = t.Frames.back();
                if (last.Block + 1 == first.Block && last.Station == first.Station && last.Bytes.size() >= 3 &&
                    first.Bytes.size() >= 3)
                    return &t;
            }
        }
        Open.push_back(std::move(piece));
        return &Open.back();
    }

    static bool Finished(const TTransfer& t) {
        return !t.Frames.empty() && t.Frames.back().Block >= unit_Transfer::FrameBlocks - 1;
    }

    // Tells the transfers at the front that nothing can go on any more.
    void TellFinished() {
        while (!Open.empty() && (Finished(Open.front()) || Open.size() > OpenLimit)) TellFront();
    }
    void TellFront() {
        if (Current == &Open.front()) Current = nullptr;
        Report.Transfer(Open.front());
        Open.pop_front();
    }

    // More senders than this at once on one log are not told apart.
    static constexpr size_t OpenLimit = 64;
    TLogReport& Report;
    std::deque<TTransfer> Open;        // begun, not yet told, in the order they began
    std::optional<TTransfer> Piece;    // a timestamp line whose first frame has not come
    TTransfer* Current = nullptr;      // the transfer the last frame line went to
};

}  // namespace

int Log(const TCommandArgs& args) {
    const std::u16string path =
        args.Operands.empty() ? unit_File::SendLogPath() : unit_File::Utf8ToText(args.Operands[0]);
    if (args.Operands.empty() && NoSendLogYet(path)) {
        // A fresh program folder: nothing has been sent from it, which is no fault.
        *args.Err << "dov log: no send log yet: " << unit_File::PrintableText(path)
                  << " is written by the first transfer (dov send, or Send in the window)\n";
        if (args.Flag("--json")) TLogReport(*args.Out, true, unit_File::TextToUtf8(path)).End(true);
        return ExitOK;
    }
    TLogLines lines(path);

    TLogReport report(*args.Out, args.Flag("--json"), unit_File::TextToUtf8(path));
    TLogTransfers transfers(report);
    bool sound = true;
    std::string bytes;
    bool tooLong = false;
    for (size_t number = 1; lines.Next(bytes, tooLong); ++number) {
        if (tooLong) {
            // No send log holds such a line (an image, a core file): read no further.
            report.Note(number, "longer than " + std::to_string(unit_File::SendLogLineLimit) +
                                    " characters: this is no send log, reading stopped here");
            sound = false;
            break;
        }
        const std::u16string line = platform::AnsiToText(bytes);
        unit_File::TSendLogFrame frame;
        if (unit_File::IsSendLogTimeStamp(line)) {
            const std::string fault = unit_File::SendLogTimeStampFault(line);
            transfers.Stamp(unit_File::TextToUtf8(line), fault);
            sound = sound && fault.empty();
        } else if ((frame = unit_File::ParseSendLogFrameLine(line)).OK) {
            const unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(frame.Bytes);
            transfers.Frame(number, check);
            sound = sound && check.OK();
        } else if (!line.empty()) {
            report.Note(number, "neither a timestamp nor a frame line");
            sound = false;
        }
    }
    transfers.End();
    sound = sound && !transfers.Overrun;
    report.End(sound);
    return sound ? ExitOK : ExitBadInput;
}

}  // namespace dov
