// Network ports: their failures in the operator's words.
#include "platform/errors.h"
#include "platform/netport_internal.h"

namespace platform::netport {

// "5 s", "2.5 s".
std::string SecondsText(uint32_t ms) {
    const uint32_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// What the server said before it closed, as a quotation; empty when nothing.
std::string ServerWords(const TNetPort& port) {
    std::string words = port.Heard;
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words.empty() ? "" : " (it said \"" + words + "\")";
}

// The connection ended: another client holding the line, the server closing,
// a server that reads nothing, or a failure. At opening, another client
// holding the line is the port being busy (--wait waits for it); later it is
// the connection lost, as any end under the transfer is.
uint32_t LostError(const TNetPort& port, bool opening) {
    const std::string heard = Lower(port.Heard);
    const bool inUse = heard.find("in use") != std::string::npos || heard.find("busy") != std::string::npos;
    if (inUse && opening)
        return DescribedError(TErrorKind::Busy, "another client holds the line: the server closed the connection" +
                                                    ServerWords(port) + "; try again once it is free");
    if (port.NotReading)
        return DescribedError(opening ? TErrorKind::Other : TErrorKind::ConnectionLost,
                              "the server reads nothing of what is sent: it took no byte for " +
                                  SecondsText(opening ? NetConnectTimeoutMs : NetWriteStallMs));
    // A server that ends a new connection without a word is refusing it, as a
    // serial server does while another client holds the line when its "in use"
    // was lost with the reset that closed it: --wait tries again, as for a
    // refused connection.
    const TErrorKind silentAtOpening = ServerWords(port).empty() ? TErrorKind::Refused : TErrorKind::Other;
    // A server that said something and went (a reset, as its close with our
    // bytes unread makes it) is quoted rather than the reset.
    if (port.Failed && ServerWords(port).empty())
        return DescribedError(opening ? silentAtOpening : TErrorKind::ConnectionLost,
                              "the connection was lost (" + SysErrorMessage(port.FailCode) + ")");
    if (opening)
        return DescribedError(silentAtOpening, "the server closed the connection at once" + ServerWords(port));
    return DescribedError(TErrorKind::ConnectionLost, "the connection was lost: the server closed it" + ServerWords(port));
}

// One address's attempt in words: "::1 gave no answer within 2.5 s".
std::string AttemptText(const TSocketAttempt& attempt) {
    switch (attempt.State) {
    case TSocketConnectState::Refused: return attempt.Address + " refused the connection";
    case TSocketConnectState::TimedOut: return attempt.Address + " gave no answer within " + SecondsText(attempt.GivenMs);
    default: return attempt.Address + " failed (" + SysErrorMessage(attempt.Code) + ")";
    }
}

uint32_t ConnectError(const TNetAddress& address, const TSocketConnect& result) {
    const std::string where = address.Host + " port " + std::to_string(address.Port);
    const TErrorKind kind = result.State == TSocketConnectState::Refused ? TErrorKind::Refused : TErrorKind::Other;
    if (result.State != TSocketConnectState::HostUnknown && result.Attempts.size() > 1) {
        std::string tried;
        for (const auto& attempt : result.Attempts) tried += (tried.empty() ? "" : ", ") + AttemptText(attempt);
        return DescribedError(kind, "cannot connect to " + where + " within " + SecondsText(NetConnectTimeoutMs) +
                                        ": " + tried + " (check the address and the port, and that the server runs)");
    }
    switch (result.State) {
    case TSocketConnectState::HostUnknown:
        return DescribedError(TErrorKind::Other, "the host " + address.Host + " is unknown" +
                                                     (result.Detail.empty() ? "" : " (" + result.Detail + ")") +
                                                     "; check the name");
    case TSocketConnectState::Refused:
        return DescribedError(kind, "the connection was refused: nothing listens on " + where +
                                        " (check the address and the port, and that the server runs)");
    case TSocketConnectState::TimedOut:
        return DescribedError(TErrorKind::Other, "no answer from " + where + " within " +
                                                     SecondsText(NetConnectTimeoutMs) +
                                                     " (the server may be down or busy, or the address wrong)");
    default:
        return DescribedError(TErrorKind::Other,
                              "cannot connect to " + where + " (" + SysErrorMessage(result.Code) + ")");
    }
}

}  // namespace platform::netport
