// What both socket files share: trying a host's addresses in turn within one
// time-out.
#include "platform/socket_connect.h"

#include "platform/terminal.h"

namespace platform {

namespace {

// A refusal says more than a time-out, which says more than another failure:
// the state of a connection that failed is the most telling of its attempts.
int Telling(TSocketConnectState state) {
    switch (state) {
    case TSocketConnectState::Refused: return 3;
    case TSocketConnectState::TimedOut: return 2;
    case TSocketConnectState::Failed: return 1;
    default: return 0;
    }
}

}  // namespace

TSocketConnect SocketConnectInTurn(size_t count, uint32_t timeoutMs, const TSocketConnectOne& connectOne) {
    TSocketConnect result;
    const uint32_t start = GetTickCount();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t spent = GetTickCount() - start;
        if (spent >= timeoutMs) break;
        // An equal share of what is left; the last address gets all of it.
        const uint32_t share = static_cast<uint32_t>((timeoutMs - spent) / (count - i));
        TSocketAttempt attempt;
        attempt.GivenMs = share;
        SocketHandle s = InvalidSocket;
        attempt.State = connectOne(i, share, s, attempt.Code, attempt.Address);
        result.Attempts.push_back(attempt);
        if (attempt.State == TSocketConnectState::Connected) {
            result.State = attempt.State;
            result.Socket = s;
            return result;
        }
        if (TerminationRequested()) {
            result.State = TSocketConnectState::Stopped;
            return result;
        }
    }
    result.State = TSocketConnectState::TimedOut;
    int best = -1;
    for (const auto& attempt : result.Attempts)
        if (Telling(attempt.State) > best) {
            best = Telling(attempt.State);
            result.State = attempt.State;
            result.Code = attempt.Code;
        }
    return result;
}

}  // namespace platform
