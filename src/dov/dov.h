// dov, the command line: one routine per command, declared once in the
// command table and given its arguments checked; each returns the exit code.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "unit_Transfer.h"

namespace dov {

using Args = std::vector<std::string>;

inline constexpr int ExitOK = 0;
inline constexpr int ExitBadInput = 1;     // bad input or usage; nothing sent
inline constexpr int ExitSendError = 2;    // the device did not answer ("Send Error")
inline constexpr int ExitPortError = 3;    // the port cannot be used
inline constexpr int ExitStopped = 4;      // dov send stopped by a failure after frames went out (the send log)
// dov send stopped by a termination signal: 128 + its number (SIGINT 130,
// SIGTERM 143, SIGHUP 129), as a shell reports a program it ended.
inline constexpr int ExitSignalBase = 128;
inline constexpr int ExitDiffSame = 0;     // dov diff, as diff(1) has them
inline constexpr int ExitDiffDifferent = 1;
inline constexpr int ExitDiffTrouble = 2;

// The arguments of a command after the prologue checked them against its
// declaration: its operands, the options that take a value ("--station 12AB")
// and the flags ("--json"), each given once.
struct TCommandArgs {
    std::vector<std::string> Operands;
    std::vector<std::pair<std::string, std::string>> Options;
    std::vector<std::string> Flags;
    // Where the command writes: standard output and error for the program,
    // a test's own streams when it runs the command in process.
    std::ostream* Out = &std::cout;
    std::ostream* Err = &std::cerr;
    // The value given for an option, or nullptr.
    const std::string* Option(const std::string& name) const;
    bool Flag(const std::string& name) const;
};

// An option as a command declares it: Value names what it takes, as the
// messages show it ("HHHH (four hexadecimal digits)"); nullptr for a flag.
struct TOptionRule {
    const char* Name;
    const char* Value;
};

// One command, declared once in the table (dov_commands.cpp): its name, its
// --help text, its options, how many operands it takes and what a missing one
// is called, and the routine that runs it once the arguments are checked.
struct TCommand {
    const char* Name;
    const char* Help;
    std::vector<TOptionRule> Options;
    size_t MinOperands;
    size_t MaxOperands;
    const char* MissingOperand;  // "missing schedule FILE"
    int (*Run)(const TCommandArgs& args);
    int Trouble = ExitBadInput;  // the exit code when it cannot do its work
    // What is missing when one operand short of MinOperands, if that differs
    // from MissingOperand ("missing schedule file B" for diff of one file).
    const char* MissingLastOperand = nullptr;
};
const std::vector<TCommand>& CommandTable();
const TCommand* FindCommand(const std::string& name);
// "unknown command 'sned': did you mean send?": the nearest command names, if
// one is a slip of a letter or two away.
std::string UnknownCommandMessage(const std::string& name);

// A usage fault found by a command in its arguments: main prints it with the
// hint to --help and exits with the command's trouble code.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One fault found in a schedule or its source: the line (0 for the file as a
// whole), the field ("" for none) and what is wrong, in the operator's words.
struct TScheduleFault {
    int Line = 0;
    std::string Field;
    std::string Message;
};

// A command that cannot do its work for a reason of its own: Kind is one of the
// stable words of the JSON error document ("faults", "port busy", ...), Exit
// the exit code (0: the command's trouble code), Faults what was found, if any.
class TCommandError : public std::runtime_error {
public:
    TCommandError(std::string kind, const std::string& message, int exit = 0, std::vector<TScheduleFault> faults = {})
        : std::runtime_error(message), Kind(std::move(kind)), Exit(exit), Faults(std::move(faults)) {}
    std::string Kind;
    int Exit;
    std::vector<TScheduleFault> Faults;
};

// The prologue every command shares: checks args against the declaration.
// TUsageError on an unknown option, a missing, empty or repeated value, or an
// operand too many or too few.
TCommandArgs ParseCommandArgs(const TCommand& command, const Args& args);
// Runs a command as `dov NAME ARGS...` does, without main's catch: --help,
// the prologue, the command, writing to out and err. Exceptions leave it.
int RunCommand(const TCommand& command, const Args& args, std::ostream& out = std::cout, std::ostream& err = std::cerr);
int RunCommand(const std::string& name, const Args& args, std::ostream& out = std::cout, std::ostream& err = std::cerr);
// The whole program with its one catch: what escapes a command becomes
// "dov NAME: message" on err (standard error) and an exit code.
int Main(int argc, char** argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);
// The command line as UTF-8, the program name first.
int Main(const Args& argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

int Frames(const TCommandArgs& args);
int Check(const TCommandArgs& args);
int Show(const TCommandArgs& args);
int Log(const TCommandArgs& args);
int Send(const TCommandArgs& args);
int Site(const TCommandArgs& args);
int Ports(const TCommandArgs& args);
int Simulate(const TCommandArgs& args);
int Diff(const TCommandArgs& args);
int Import(const TCommandArgs& args);

// The table's rules, as dov check applies them, on entries 1 to entries.size()
// (entries[k] is entry k + 1): each fault's Line is the entry's number and its
// Field the TProgram field (PCType, PCNum, HH, MM, SS, ms).
std::vector<TScheduleFault> PrgEntryFaults(const std::vector<unit_File::TProgram>& entries);
// How many entries of the loaded table have each type: one count per PrgTypes
// row (at its Index), then those of any other type; empty entries count nowhere.
using TPrgTypeCounts = std::array<int, unit_File::PrgTypeCount + 1>;
TPrgTypeCounts PrgTypeCounts();
// The counts of the types as text: "3 PC, 1 SPC, 2 CO".
std::string PrgTypeCountsText(const TPrgTypeCounts& counts);
// Everything dov check finds in a schedule file: the entries' faults and a
// line count other than 255. EInOutError when it cannot be read.
std::vector<TScheduleFault> ScheduleFileFaults(const std::string& file);

// An entry of a schedule file that cannot be encoded, with the file's name.
class TFileEntryError : public unit_Transfer::TFrameEncodeError {
public:
    TFileEntryError(std::string file, const unit_Transfer::TFrameEncodeError& e)
        : unit_Transfer::TFrameEncodeError(e), File(std::move(file)) {}
    std::string File;
};
// Loads the schedule file into Prg as the window does and checks that every
// entry can be encoded: EInOutError, or TFileEntryError naming file and entry.
void LoadSchedule(const std::string& file);
// What dov simulate prints for bytes that arrive on its line in one go,
// without a pseudo-terminal (nothing is answered): for the fuzz target.
void SimulateDecode(const std::vector<uint8_t>& bytes, std::ostream& out = std::cout);

// A station address given to --station; TUsageError naming the text when it is
// not four hexadecimal digits.
unit_Transfer::TStation StationOption(const std::string& text);
// Stations given to dov send --station: "0001,0002,0005", "0010-0014" or both
// mixed, in the order given; TUsageError on a bad address, a range that runs
// backwards or a station listed twice.
std::vector<uint16_t> StationListOption(const std::string& text);

// An entry word as the device receives it, in the words of every document:
// its type (a PrgTypes name) and time ("08:30:15.50", "" if untimed); both empty
// for an empty word. A word no editor makes has no type and its time is
// "word 1FFFFFFF".
void EntryWordParts(uint32_t word, std::string& type, std::string& time);

// Rows as columns aligned to their widest cell, two blanks apart, no blanks at
// line ends. A cell wider than cellLimit characters is cut to one less and
// marked with "…", so that one cell (a hand-edited field of a megabyte) cannot
// make every row that wide.
std::string TableText(const std::vector<std::vector<std::string>>& rows, size_t cellLimit = SIZE_MAX);
// The widest a field of a schedule file is shown (dov show).
inline constexpr size_t FieldCellLimit = 24;


}  // namespace dov
