// The port factory and the handles of serial.h: each handle stands for one
// open port of the interface in port.h, whatever its kind. 0,
// InvalidSerialHandle and the handle of a closed port stand for none, so a
// call on them reaches no device.
#include "platform/port.h"

#include <mutex>
#include <unordered_map>

#include "platform/errors.h"

namespace platform {

namespace {

// Every kind of port, the first whose Names takes the path opening it; a
// path no other kind takes is a device of this OS.
struct TPortKind {
    bool (*Names)(const std::u16string& path);
    std::unique_ptr<TPort> (*Open)(const std::u16string& path);
};
constexpr TPortKind PortKinds[] = {
    {NetPortNames, NetPortOpen},  // tcp://, socket://, rfc2217://
    {[](const std::u16string&) { return true; }, SerialDeviceOpen},
};

struct THandles {
    std::mutex Lock;
    std::unordered_map<SerialHandle, std::shared_ptr<TPort>> Ports;
    SerialHandle Next = 1;
};

THandles& Handles() {
    static THandles handles;
    return handles;
}

// The port behind a handle, or nullptr with "invalid handle" as the reason.
// Shared, so a call in progress keeps it while another thread closes it.
std::shared_ptr<TPort> PortOf(SerialHandle h) {
    std::lock_guard<std::mutex> lock(Handles().Lock);
    const auto found = Handles().Ports.find(h);
    if (found != Handles().Ports.end()) return found->second;
    SetLastError(InvalidHandleError());
    return nullptr;
}

}  // namespace

std::unique_ptr<TPort> PortOpen(const std::u16string& path) {
    for (const TPortKind& kind : PortKinds)
        if (kind.Names(path)) return kind.Open(path);
    return nullptr;
}

bool SerialIsNetworkPath(const std::u16string& path) { return NetPortNames(path); }

SerialHandle SerialOpen(const std::u16string& devicePath) {
    std::unique_ptr<TPort> port = PortOpen(devicePath);
    if (!port) return InvalidSerialHandle;
    std::lock_guard<std::mutex> lock(Handles().Lock);
    const SerialHandle h = Handles().Next++;
    Handles().Ports[h] = std::move(port);
    return h;
}

bool SerialGetState(SerialHandle h, TDCB& dcb) {
    const auto port = PortOf(h);
    return port && port->GetState(dcb);
}

bool SerialSetState(SerialHandle h, const TDCB& dcb) {
    const auto port = PortOf(h);
    return port && port->SetState(dcb);
}

bool SerialEscape(SerialHandle h, TLineFunction function) {
    const auto port = PortOf(h);
    return port && port->Escape(function);
}

bool SerialWrite(SerialHandle h, const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    const auto port = PortOf(h);
    return port && port->Write(data, count, written);
}

bool SerialPurgeInput(SerialHandle h) {
    const auto port = PortOf(h);
    return port && port->PurgeInput();
}

bool SerialQueued(SerialHandle h, uint32_t& inQueue) {
    inQueue = 0;
    const auto port = PortOf(h);
    return port && port->Queued(inQueue);
}

bool SerialReadByte(SerialHandle h, uint8_t& byte) {
    const auto port = PortOf(h);
    return port && port->ReadByte(byte);
}

bool SerialWaitInput(SerialHandle h, uint32_t timeoutMs) {
    const auto port = PortOf(h);
    return port && port->WaitInput(timeoutMs);
}

bool SerialLineUp(SerialHandle h) {
    const auto port = PortOf(h);
    return port && port->LineUp();
}

uint64_t SerialDiscarded(SerialHandle h) {
    const auto port = PortOf(h);
    return port ? port->Discarded() : 0;
}

intptr_t SerialNative(SerialHandle h) {
    const auto port = PortOf(h);
    return port ? port->Native() : -1;
}

bool SerialClose(SerialHandle h) {
    std::shared_ptr<TPort> port;
    {
        std::lock_guard<std::mutex> lock(Handles().Lock);
        const auto found = Handles().Ports.find(h);
        if (found == Handles().Ports.end()) {
            SetLastError(InvalidHandleError());
            return false;
        }
        port = std::move(found->second);
        Handles().Ports.erase(found);
    }
    return port->Close();
}

}  // namespace platform
