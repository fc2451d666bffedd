// What the command line needs of the terminal: whether standard error is one,
// a pseudo-terminal for a virtual device, and a termination request (Ctrl+C)
// that ends a loop instead of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool StandardErrorIsTerminal();
// A program without a console of its own (the window on Windows) that prints
// its --help or --version: standard output goes to the console it was started
// from, unless it already leads somewhere (a pipe, a file). Nothing elsewhere.
void StandardOutputToParentConsole();

// The device side of a pseudo-terminal; SlavePath is what a sender opens.
struct TPseudoTerminal {
    intptr_t Master = -1;
    intptr_t Slave = -1;  // held open so the line survives a sender closing it
    std::u16string SlavePath;
};
// Whether this system has them (Windows has not: its simulator is a TCP port).
bool PseudoTerminalsExist();
// Opens one with its line raw; false with the reason in LastError() (and on
// systems without pseudo-terminals).
bool PseudoTerminalOpen(TPseudoTerminal& pty);
// Reads what has come, waiting up to timeoutMs for the first byte; got 0 on
// time-out or a termination request. False when the line failed.
bool PseudoTerminalRead(const TPseudoTerminal& pty, uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t& got);
bool PseudoTerminalWrite(const TPseudoTerminal& pty, const uint8_t* data, size_t count);
void PseudoTerminalClose(TPseudoTerminal& pty);
// A fixed name for the line: a symbolic link at path to its SlavePath. A path
// that exists is left alone (false, EEXIST), unless it is a link to a line that
// is gone (left by a simulator that was killed). False with the reason in LastError().
bool PseudoTerminalLink(const TPseudoTerminal& pty, const std::u16string& path);
// Removes the link, if it still leads to this line.
void PseudoTerminalUnlink(const TPseudoTerminal& pty, const std::u16string& path);

// Makes the line known to port discovery of the same user, as
// "DOV II simulator (/dev/pts/N)", while this process lives, so that the window
// can send to a virtual device. False (and nothing announced) where that cannot be done.
bool PseudoTerminalAnnounce(const TPseudoTerminal& pty);
void PseudoTerminalWithdraw();
// The announced lines of live processes of this user, named as discovery lists them.
std::vector<std::string> AnnouncedPseudoTerminals();

// A write to a pipe whose reader went away (SIGPIPE) or past the file-size
// limit (SIGXFSZ) fails with EPIPE or EFBIG instead of ending the program, so
// a transfer that has started always gives the line back. Once, at start-up
// (nothing to do on Windows).
void WriteSignalsIgnore();

// From now on SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and
// closing the console) set the request instead of ending the program, so that
// it can run its closing steps. Pauses and input waits end early once it is set.
void TerminationRequestCatch();
// Back to the default actions; the request is cleared. (Windows: a console
// being closed waits for this before the program is ended.)
void TerminationRequestRelease();
bool TerminationRequested();
// The signal that made the request: SIGINT 2, SIGTERM 15, SIGHUP 1 (Ctrl+C 2,
// Ctrl+Break 15, a closed console 1); 0 for none. Exit with 128 + it.
int TerminationSignal();

}  // namespace platform
