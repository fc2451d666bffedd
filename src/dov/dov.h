// dov, the command line: one function per command, each given the arguments
// after the command's name and returning the exit code.
#pragma once

#include <string>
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

// Prints "dov CMD: message" and a hint to standard error; returns ExitBadInput.
int UsageError(const std::string& command, const std::string& message);
// True when args hold --help or -h.
bool WantsHelp(const Args& args);

}  // namespace dov
