// dov, the command line: one function per command, each given the arguments
// after the command's name and returning the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dov {

using Args = std::vector<std::string>;

inline constexpr int ExitOK = 0;
inline constexpr int ExitBadInput = 1;     // bad input or usage; nothing sent
inline constexpr int ExitSendError = 2;    // the device did not answer ("Send Error")
inline constexpr int ExitPortError = 3;    // the port cannot be used

int Frames(const Args& args);
int Check(const Args& args);
int Show(const Args& args);
int Log(const Args& args);
int Send(const Args& args);
int Ports(const Args& args);
int Simulate(const Args& args);
// What dov simulate prints for bytes that arrive on its line in one go,
// without a pseudo-terminal (nothing is answered): for the fuzz target.
void SimulateDecode(const std::vector<uint8_t>& bytes);

// The arguments of a command: its operands, and the options that take a value
// ("--station 12AB"). Error is set, naming the argument, on an unknown option,
// a missing value or an operand too many.
struct TCommandArgs {
    std::vector<std::string> Operands;
    std::vector<std::pair<std::string, std::string>> Options;
    std::string Error;
    // The value given for an option, or nullptr.
    const std::string* Option(const std::string& name) const;
};
TCommandArgs ParseCommandArgs(const Args& args, const std::vector<std::string>& valueOptions, size_t maxOperands);

// A text from a file made fit for the terminal: control characters and bytes
// that are no character of the code page shown as \r, \t, \xHH.
std::string Printable(const std::u16string& text);
// A station address as four hexadecimal digits: "12AB".
std::string Hex4(unsigned value);

// Prints "dov CMD: message" and a hint to standard error; returns ExitBadInput.
int UsageError(const std::string& command, const std::string& message);
// True when args hold --help or -h.
bool WantsHelp(const Args& args);

}  // namespace dov
