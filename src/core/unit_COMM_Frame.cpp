// unit_COMM: the bytes of a frame as CommSend completes and writes them.
#include "unit_COMM.h"

#include "unit_COMM_Frame.h"

namespace unit_COMM {

uint8_t CommBCC(const std::u16string& SendData) { return FrameBCC(SendData.begin(), SendData.end()); }

std::vector<uint8_t> CommSendBytes(const std::u16string& SendData) {
    // One character per byte: only the low 8 bits of each character go out.
    std::vector<uint8_t> bytes;
    bytes.reserve(SendData.size() + 2);
    for (const char16_t c : SendData) bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(CommBCC(SendData));
    bytes.push_back(ETX);
    return bytes;
}

}  // namespace unit_COMM
