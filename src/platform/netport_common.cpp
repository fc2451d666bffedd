// Network ports: the port of a connection, its opening, and the connections
// kept between the stations of a run.
#include <map>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/netport_internal.h"

namespace platform {

using namespace netport;

namespace {

// Connections closed while a keeper lives, by path, for the next opening.
struct TKeptConnections {
    std::mutex Lock;
    int Keepers = 0;
    std::map<std::u16string, std::shared_ptr<TNetPort>> Kept;
};

TKeptConnections& Kept() {
    static TKeptConnections kept;
    return kept;
}

// The port of one connection.
class TNetworkPort : public TPort {
public:
    explicit TNetworkPort(std::shared_ptr<TNetPort> connection) : Connection(std::move(connection)) {}
    ~TNetworkPort() override {
        if (Connection) Close();
    }
    TNetworkPort(const TNetworkPort&) = delete;
    TNetworkPort& operator=(const TNetworkPort&) = delete;

    bool GetState(TDCB& dcb) override {
        if (!Open()) return false;
        dcb = Connection->State;
        return true;
    }
    bool SetState(const TDCB& dcb) override {
        if (!Open()) return false;
        // A raw server keeps its line as it was set up; nothing here can change it.
        if (!Connection->Address.Telnet) {
            Connection->State = dcb;
            return true;
        }
        return SetTelnetState(*Connection, dcb);
    }
    bool Escape(TLineFunction function) override;
    bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override;
    bool PurgeInput() override;
    bool Queued(uint32_t& inQueue) override;
    bool ReadByte(uint8_t& byte) override;
    bool WaitInput(uint32_t timeoutMs) override {
        if (!Open()) return false;
        TNetPort& port = *Connection;
        if (WaitUntil(port, timeoutMs, [&] { return !port.Input.empty(); })) return true;
        if (Ended(port)) LostError(port, false);
        return false;
    }
    bool LineUp() override {
        if (!Open()) return false;
        Pump(*Connection);
        return !Ended(*Connection) || (LostError(*Connection, false), false);
    }
    uint64_t Discarded() override { return Connection ? Connection->Discarded : 0; }
    // While a keeper lives, a connection that still stands is kept for the
    // next opening of its path; otherwise it closes with the last holder.
    bool Close() override {
        if (!Connection) {
            SetLastError(InvalidHandleError());
            return false;
        }
        std::shared_ptr<TNetPort> connection = std::move(Connection);
        std::lock_guard<std::mutex> lock(Kept().Lock);
        if (Kept().Keepers > 0 && !Ended(*connection) && !Kept().Kept.count(connection->Path))
            Kept().Kept[connection->Path] = std::move(connection);
        return true;
    }

private:
    bool Open() {
        if (Connection) return true;
        SetLastError(InvalidHandleError());
        return false;
    }

    std::shared_ptr<TNetPort> Connection;
};

bool TNetworkPort::Escape(TLineFunction function) {
    if (!Open()) return false;
    uint8_t control;
    switch (function) {
    case TLineFunction::SetDTR: control = ControlDtrOn; break;
    case TLineFunction::ClearDTR: control = ControlDtrOff; break;
    case TLineFunction::SetRTS: control = ControlRtsOn; break;
    case TLineFunction::ClearRTS: control = ControlRtsOff; break;
    default: SetLastError(InvalidNameError()); return false;
    }
    if (!Connection->Address.Telnet) {
        SetLastError(InvalidHandleError());  // a raw connection carries no modem lines
        return false;
    }
    // Asked, not awaited: a server in front of a pseudo-terminal never
    // confirms the lines, and nothing depends on them.
    return SendComPort(*Connection, SetControl, {control});
}

bool TNetworkPort::Write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (!Open()) return false;
    TNetPort& port = *Connection;
    // A connection that the server has ended takes no frame: say so now, not
    // a frame later.
    Pump(port);
    if (Ended(port)) {
        LostError(port, false);
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(data[i]);
        if (port.Address.Telnet && data[i] == IAC) bytes.push_back(IAC);
    }
    if (!SendRaw(port, bytes)) {
        LostError(port, false);
        return false;
    }
    written = count;
    return true;
}

bool TNetworkPort::PurgeInput() {
    if (!Open()) return false;
    TNetPort& port = *Connection;
    if (port.Address.Telnet && port.Ours[OptionComPort].Enabled) {
        const uint8_t answer = PurgeData + ServerAnswer;
        const uint32_t before = port.Answers.Count[answer];
        SendComPort(port, PurgeData, {PurgeServerReceive});
        // What the server held is dropped there; what was already on its way
        // arrives before the confirmation and is dropped here. A server that
        // does not confirm is not waited for again.
        if (port.PurgeConfirmed)
            port.PurgeConfirmed = WaitUntil(port, PurgeConfirmMs, [&] { return port.Answers.Count[answer] != before; });
    }
    Pump(port);
    port.Input.clear();
    return !Ended(port) || (LostError(port, false), false);
}

bool TNetworkPort::Queued(uint32_t& inQueue) {
    inQueue = 0;
    if (!Open()) return false;
    TNetPort& port = *Connection;
    // What is waiting is told without a look at the socket: a reader taking
    // byte after byte costs no receive each.
    if (port.Input.empty()) Pump(port);
    inQueue = static_cast<uint32_t>(std::min<size_t>(port.Input.size(), 0xFFFFFFFFu));
    if (inQueue == 0 && Ended(port)) {
        LostError(port, false);
        return false;
    }
    return true;
}

bool TNetworkPort::ReadByte(uint8_t& byte) {
    if (!Open()) return false;
    TNetPort& port = *Connection;
    if (port.Input.empty()) Pump(port);
    if (port.Input.empty()) {
        if (Ended(port)) LostError(port, false);
        return false;
    }
    byte = port.Input.front();
    port.Input.pop_front();
    return true;
}

// A kept connection to path that still stands, taken up as a fresh opening:
// nothing of what came before is input to the new holder. nullptr when none.
std::shared_ptr<TNetPort> TakeKept(const std::u16string& path) {
    std::shared_ptr<TNetPort> port;
    {
        std::lock_guard<std::mutex> lock(Kept().Lock);
        const auto found = Kept().Kept.find(path);
        if (found == Kept().Kept.end()) return nullptr;
        port = std::move(found->second);
        Kept().Kept.erase(found);
    }
    Pump(*port);
    if (Ended(*port)) return nullptr;
    port->Input.clear();
    port->Heard.clear();
    port->Discarded = 0;
    return port;
}

// A new connection to the address, opened (negotiated, the server's first
// moment past); nullptr with the reason in LastError().
std::shared_ptr<TNetPort> Connect(const std::u16string& path) {
    auto port = std::make_shared<TNetPort>();
    port->Path = path;
    const std::string fault = NetPortPathFault(path);
    if (!fault.empty()) {
        DescribedError(TErrorKind::Other, fault);
        return nullptr;
    }
    ParseNetAddress(path, port->Address);
    const uint32_t start = GetTickCount();
    const TSocketConnect connected = SocketConnect(port->Address.Host, port->Address.Port, NetConnectTimeoutMs);
    if (connected.State == TSocketConnectState::Stopped) {
        SetLastError(InvalidHandleError());
        return nullptr;
    }
    if (connected.State != TSocketConnectState::Connected) {
        ConnectError(port->Address, connected);
        return nullptr;
    }
    port->Socket = connected.Socket;
    // What a raw server keeps its line at; a telnet server's is set by SetState.
    port->State.BaudRate = 115200;
    port->State.Flags = 1;
    // Telnet too: ser2net that turns a client away may negotiate first and say so after.
    const uint32_t connectMs = GetTickCount() - start;
    if ((!port->Address.Telnet || NegotiateTelnet(*port)) && Settle(*port, connectMs)) return port;
    const uint32_t code = LastError();
    port.reset();  // closes the socket
    SetLastError(code);
    return nullptr;
}

}  // namespace

TPortKeeper::TPortKeeper() {
    std::lock_guard<std::mutex> lock(Kept().Lock);
    ++Kept().Keepers;
}

TPortKeeper::~TPortKeeper() {
    std::map<std::u16string, std::shared_ptr<TNetPort>> kept;
    std::lock_guard<std::mutex> lock(Kept().Lock);
    if (--Kept().Keepers == 0) kept.swap(Kept().Kept);
    // The connections close with kept, here.
}

std::unique_ptr<TPort> NetPortOpen(const std::u16string& path) {
    std::shared_ptr<TNetPort> connection = TakeKept(path);
    if (!connection) connection = Connect(path);
    if (!connection) return nullptr;
    return std::make_unique<TNetworkPort>(std::move(connection));
}

}  // namespace platform
