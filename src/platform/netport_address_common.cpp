// Network ports: the port's text, "tcp://HOST:PORT", "socket://HOST:PORT" or
// "rfc2217://HOST:PORT", taken apart.
#include <cctype>

#include "platform/netport_internal.h"
#include "platform/utf8.h"

namespace platform {

namespace netport {

namespace {

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}


}  // namespace

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}


bool ParseNetAddress(const std::u16string& path, TNetAddress& address) {
    const bool telnet = StartsWithNoCase(path, TelnetScheme);
    const size_t schemeSize = telnet                                ? TelnetScheme.size()
                              : StartsWithNoCase(path, SocketScheme) ? SocketScheme.size()
                                                                     : TcpScheme.size();
    const std::string rest = Utf16ToUtf8(path.substr(schemeSize));
    address.Telnet = telnet;
    size_t colon;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1 || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        address.Host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        address.Host = rest.substr(0, colon);
        // An IPv6 address needs its brackets, or its colons would hide the port.
        if (address.Host.find(':') != std::string::npos) return false;
    }
    for (const char c : address.Host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '[' || c == ']') return false;
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    address.Port = static_cast<uint16_t>(value);
    return true;
}

// A name under .invalid never resolves (RFC 6761): it is refused here, not asked of a name server.
bool NeverResolves(const std::string& host) {
    std::string name = Lower(host);
    while (!name.empty() && name.back() == '.') name.pop_back();
    return name == "invalid" || (name.size() > 8 && name.compare(name.size() - 8, 8, ".invalid") == 0);
}


}  // namespace netport

bool NetPortNames(const std::u16string& path) {
    using namespace netport;
    return StartsWithNoCase(path, TcpScheme) || StartsWithNoCase(path, SocketScheme) ||
           StartsWithNoCase(path, TelnetScheme);
}

std::string NetPortPathFault(const std::u16string& path) {
    using namespace netport;
    TNetAddress address;
    if (!ParseNetAddress(path, address))
        return "a network port is written tcp://HOST:PORT or rfc2217://HOST:PORT (HOST a name or an IPv4 address, "
               "an IPv6 address in brackets as tcp://[::1]:2000; PORT 1 to 65535)";
    if (NeverResolves(address.Host))
        return "the host " + address.Host + " is unknown (a name under .invalid never resolves); check the name";
    return "";
}

}  // namespace platform
