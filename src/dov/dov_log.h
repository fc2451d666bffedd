// dov log's parts: the transfers read from a send log and the report that
// tells them, text or JSON, as they are read (dov_log.cpp, dov_log_report.cpp).
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dov/dov_json.h"
#include "unit_Transfer.h"

namespace dov {

struct TTransfer {
    size_t Line = 0;           // where it begins in the log: its timestamp line, else its first frame
    std::string Stamp;         // "20261221 101500", or empty for frames before any timestamp
    std::string StampFault;    // what is wrong with its date and time, "" when nothing
    std::vector<unit_Transfer::TFrameCheck> Frames;  // in the order of the log
    std::vector<size_t> Lines;  // of each frame in the log
    // Transfers the log cannot tell apart are told as one: where each begins
    // (just Line for a transfer told exactly), and the last block of each so far.
    std::vector<size_t> Members;
    std::vector<int> Ends;
};

// What the log cannot tell of a transfer, in words; "" when it is told exactly.
// blocks: each block present once, in order.
std::string TransferUncertainty(const TTransfer& t);
std::vector<int> TransferBlocks(const TTransfer& t);

// The report, text or JSON, written transfer by transfer as each is told, so
// that memory stays flat in the log's size. The JSON document's head goes out
// with the first transfer; End closes it, also when the reading stopped
// part-way (error). Before anything is written (Begun false) a failure can
// still be told as an error document alone.
class TLogReport {
public:
    TLogReport(std::ostream& out, bool json, const std::string& file);
    void Transfer(const TTransfer& t);
    // A line that is no part of a transfer; the first NoteLimit are listed, then counted.
    void Note(size_t line, const std::string& text);
    void End(bool sound, const TJson* error = nullptr);
    bool Begun = false;

    static constexpr size_t NoteLimit = 1000;

private:
    void Head();
    std::ostream& Out;
    bool Json;
    std::string File;
    size_t Transfers = 0;
    std::vector<std::pair<size_t, std::string>> Notes;
    size_t MoreNotes = 0;
};

}  // namespace dov
