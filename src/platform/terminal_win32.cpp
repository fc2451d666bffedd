// The terminal on Windows: the console. Windows has no pseudo-terminals, so
// the virtual device of "dov simulate" is not offered there.
#include "platform/terminal.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> Terminating{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Terminating = true;
    return TRUE;
}

}  // namespace

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool PseudoTerminalOpen(TPseudoTerminal&) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool PseudoTerminalRead(const TPseudoTerminal&, uint8_t*, size_t, uint32_t, size_t& got) {
    got = 0;
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool PseudoTerminalWrite(const TPseudoTerminal&, const uint8_t*, size_t) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

void PseudoTerminalClose(TPseudoTerminal& pty) {
    pty.Master = -1;
    pty.Slave = -1;
}

void TerminationRequestCatch() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool TerminationRequested() { return Terminating; }

// No pseudo-terminals, so nothing to announce.
bool PseudoTerminalAnnounce(const TPseudoTerminal&) { return false; }
void PseudoTerminalWithdraw() {}
std::vector<std::string> AnnouncedPseudoTerminals() { return {}; }

}  // namespace platform
