// dov log: the transfers recorded in a send log, decoded frame by frame.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <list>
#include <iostream>
#include <optional>

#include "dov/dov.h"
#include "dov/dov_log.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_Transfer.h"

namespace dov {

namespace {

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

// The default send log is not there: nothing was sent from this program folder yet.
bool NoSendLogYet(const std::u16string& path) {
    const intptr_t file = platform::FileOpenRead(path);
    if (file != -1) {
        platform::FileClose(file);
        return false;
    }
    return platform::ErrorKind(platform::LastError()) == platform::TErrorKind::NotFound;
}

// The transfers of a log whose senders wrote at the same time. Senders on
// several ports append to one log piece by piece, each piece whole lines; a
// sender whose next line finds another's after its own last one first
// repeats its transfer's timestamp line, and a transfer's first frame line
// always comes with its timestamp line. So the log is a run of pieces, each a
// timestamp line and frame lines in block order, and a piece that goes on a
// transfer begun earlier carries that transfer's timestamp, station and next
// block. Such a piece is never the continuation of the transfer whose line
// stands right before it (that sender would have needed no timestamp), which
// tells apart even two broadcasts begun in the same second. Where two or
// more open transfers still fit (the same second, the same station, the same
// last block), the piece is told as a transfer of its own, and it and those
// transfers say that the log cannot tell. A transfer is closed once its
// block 14 is in: it takes no later frames. Transfers are told in the order
// they began, each once no piece can go on it any more (closed, and a piece
// began after it) or once too many are open.
class TLogTransfers {
public:
    explicit TLogTransfers(TLogReport& report) : Report(report) {}

    // A timestamp line: a piece begins; whose it is, its first frame decides.
    void Stamp(size_t number, const std::string& stamp, const std::string& fault) {
        ClosePiece();
        TellFinished();
        Piece = TTransfer{number, stamp, fault, {}, {}, {number}, {}};
    }

    void Frame(size_t number, unit_Transfer::TFrameCheck frame) {
        if (Piece) {
            Owner(*Piece, frame);
            Piece.reset();
        } else if (Current == nullptr) {
            Begin(TTransfer{number, "", "", {}, {}, {number}, {}});  // frames before any timestamp
        }
        if (Current->Frames.size() == TransferFrameLimit * Current->Members.size()) {
            Report.Note(number, "more than " + std::to_string(TransferFrameLimit) +
                                    " frames in one transfer; the rest are told as a transfer of their own");
            Begin(TTransfer{number, Current->Stamp, Current->StampFault, {}, {}, {number}, {}});
            Overrun = true;
        }
        Current->Ends[CurrentEnd] = frame.Block;
        Current->Frames.push_back(std::move(frame));
        Current->Lines.push_back(number);
        while (Open.size() > OpenLimit) TellFront();
    }

    void End() {
        ClosePiece();
        while (!Open.empty()) TellFront();
    }

    bool Overrun = false;  // a transfer ran past TransferFrameLimit

private:
    // A timestamp line with no frame after it is no transfer: no frame of it
    // went out (an earlier version wrote the line apart from its first frame).
    void ClosePiece() {
        if (!Piece) return;
        Report.Note(Piece->Line, "a timestamp line with no frame after it: no transfer");
        Piece.reset();
        Current = nullptr;
    }

    void Begin(TTransfer transfer) {
        transfer.Ends = {-1};
        Open.push_back(std::move(transfer));
        Current = &Open.back();
        CurrentEnd = 0;
    }

    // Makes Current the transfer this piece goes on: the one open transfer
    // that fits, those that fit told together when several do, else a new one.
    void Owner(TTransfer& piece, const unit_Transfer::TFrameCheck& first) {
        std::vector<std::pair<TTransfer*, size_t>> fits;  // a transfer and which of its ends
        if (first.Block > 0 && !piece.Stamp.empty() && first.Bytes.size() >= 3) {
            for (auto& t : Open) {
                if (t.Stamp != piece.Stamp || t.Frames.empty() || t.Frames.back().Bytes.size() < 3 ||
                    t.Frames.back().Station != first.Station)
                    continue;
                for (size_t e = 0; e < t.Ends.size(); ++e)
                    if (t.Ends[e] + 1 == first.Block && !(&t == Current && e == CurrentEnd)) fits.emplace_back(&t, e);
            }
        }
        if (fits.empty()) return Begin(std::move(piece));
        TTransfer& into = *fits.front().first;
        size_t end = fits.front().second;
        std::vector<TTransfer*> joined{&into};
        for (const auto& [t, e] : fits) {
            if (std::find(joined.begin(), joined.end(), t) != joined.end()) continue;
            joined.push_back(t);
            Join(into, *t);
        }
        Current = &into;
        CurrentEnd = end;
    }

    // Tells two transfers as one: their frames in the order of the log.
    void Join(TTransfer& into, TTransfer& from) {
        std::vector<unit_Transfer::TFrameCheck> frames;
        std::vector<size_t> lines;
        size_t i = 0, j = 0;
        while (i < into.Frames.size() || j < from.Frames.size()) {
            const bool mine = j == from.Frames.size() || (i < into.Frames.size() && into.Lines[i] < from.Lines[j]);
            frames.push_back(std::move(mine ? into.Frames[i] : from.Frames[j]));
            lines.push_back(mine ? into.Lines[i++] : from.Lines[j++]);
        }
        into.Frames = std::move(frames);
        into.Lines = std::move(lines);
        into.Members.insert(into.Members.end(), from.Members.begin(), from.Members.end());
        std::sort(into.Members.begin(), into.Members.end());
        into.Ends.insert(into.Ends.end(), from.Ends.begin(), from.Ends.end());
        Open.remove_if([&from](const TTransfer& t) { return &t == &from; });
    }

    // Closed: every transfer in it has its block 14; it takes no later frames.
    static bool Finished(const TTransfer& t) {
        for (const int end : t.Ends)
            if (end < unit_Transfer::FrameBlocks - 1) return false;
        return true;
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

    // A transfer holds 15 frames; a log that runs on without timestamps is
    // told in pieces of this many, so memory stays that of one transfer.
    static constexpr size_t TransferFrameLimit = 1000;
    // More senders than this at once on one log are not told apart.
    static constexpr size_t OpenLimit = 64;
    TLogReport& Report;
    std::list<TTransfer> Open;         // begun, not yet told, in the order they began
    std::optional<TTransfer> Piece;    // a timestamp line whose first frame has not come
    TTransfer* Current = nullptr;      // the transfer the last frame line went to
    size_t CurrentEnd = 0;             // and which of its ends
};

// Reads the log to its end, telling its transfers; whether every line was
// understood and every frame and timestamp is sound.
bool ReadTransfers(TLogLines& lines, TLogReport& report, TLogTransfers& transfers) {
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
        // Both kinds of line are ASCII, so the bytes are read as they stand:
        // a line of other characters is neither.
        unit_File::TSendLogFrame frame;
        if (unit_File::IsSendLogTimeStamp(std::string_view(bytes))) {
            const std::string fault = unit_File::SendLogTimeStampFault(unit_File::Utf8ToText(bytes));
            transfers.Stamp(number, bytes, fault);
            sound = sound && fault.empty();
        } else if ((frame = unit_File::ParseSendLogFrameLine(std::string_view(bytes))).OK) {
            unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(frame.Bytes);
            sound = sound && check.OK();
            transfers.Frame(number, std::move(check));
        } else if (!bytes.empty()) {
            report.Note(number, "neither a timestamp nor a frame line");
            sound = false;
        }
    }
    transfers.End();
    return sound && !transfers.Overrun;
}

}  // namespace

int Log(const TCommandArgs& args) {
    const std::u16string path =
        args.Operands.empty() ? unit_File::SendLogPath() : unit_File::Utf8ToText(args.Operands[0]);
    const bool json = args.Flag("--json");
    if (args.Operands.empty() && NoSendLogYet(path)) {
        // A fresh program folder: nothing has been sent from it, which is no fault.
        *args.Err << "dov log: no send log yet: " << unit_File::PrintableText(path)
                  << " is written by the first transfer (dov send, or Send in the window)\n";
        if (json) TLogReport(*args.Out, true, unit_File::TextToUtf8(path)).End(true);
        return ExitOK;
    }
    TLogLines lines(path);  // a log that cannot be opened: an error document alone

    TLogReport report(*args.Out, json, unit_File::TextToUtf8(path));
    TLogTransfers transfers(report);
    try {
        const bool sound = ReadTransfers(lines, report, transfers);
        report.End(sound);
        return sound ? ExitOK : ExitBadInput;
    } catch (const unit_File::EInOutError& e) {
        // Reading failed part-way: what was read is told, and the document
        // ends whole, with the error in it; before anything, the error alone.
        if (!report.Begun) throw;
        transfers.End();
        *args.Err << "dov log: " << e.what() << "\n";
        const TJson error = ErrorJson(ErrorReportOf(std::current_exception(), ExitDiffTrouble));
        report.End(false, json ? &error : nullptr);
        return ExitDiffTrouble;
    }
}

}  // namespace dov
