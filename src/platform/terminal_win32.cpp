// The terminal on Windows: the console. Windows has no pseudo-terminals, so
// the virtual device of "dov simulate" is not offered there.
#include "platform/terminal.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// The signal numbers a POSIX shell would report: Ctrl+C SIGINT, Ctrl+Break
// SIGTERM, a closed console, log-off or shut-down SIGHUP.
std::atomic<int> Terminating{0};
// Set when the program has run its closing steps; a closing console waits for it.
HANDLE Released = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT: signal = 2; break;
    case CTRL_BREAK_EVENT: signal = 15; break;
    case CTRL_CLOSE_EVENT: case CTRL_LOGOFF_EVENT: case CTRL_SHUTDOWN_EVENT: signal = 1; break;
    default: return FALSE;
    }
    int none = 0;
    Terminating.compare_exchange_strong(none, signal);
    // Windows ends the program once this returns from a closing console; give
    // the closing steps their time first (Windows allows about five seconds).
    if (signal == 1 && Released) ::WaitForSingleObject(Released, 4500);
    return TRUE;
}

}  // namespace

void StandardOutputToParentConsole() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stdout);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool PseudoTerminalsExist() { return false; }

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

bool PseudoTerminalLink(const TPseudoTerminal&, const std::u16string&) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

void PseudoTerminalUnlink(const TPseudoTerminal&, const std::u16string&) {}

void TerminationRequestCatch() {
    if (!Released) Released = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Released) ::ResetEvent(Released);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void WriteSignalsIgnore() {}

void TerminationRequestRelease() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    if (Released) ::SetEvent(Released);
    Terminating = 0;
}

bool TerminationRequested() { return Terminating != 0; }

int TerminationSignal() { return Terminating; }

// No pseudo-terminals, so nothing to announce.
bool PseudoTerminalAnnounce(const TPseudoTerminal&) { return false; }
void PseudoTerminalWithdraw() {}
std::vector<std::string> AnnouncedPseudoTerminals() { return {}; }

}  // namespace platform
