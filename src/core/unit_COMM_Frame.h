// The frame as it goes on the line, for the serial unit that completes and
// writes it and the transfer unit that builds and checks it: STX, the frame's
// bytes, the block check byte (BCC), ETX.
#pragma once

#include <cstdint>

namespace unit_COMM {

inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t ETX = 0x03;
// A schedule frame: STX, 76 bytes of header and entries, BCC, ETX.
inline constexpr int FrameLength = 79;

// The block check byte of the frame's elements [first, last): the exclusive or
// of the low byte of each element after the first, as STX is not part of the
// check. A whole frame's check covers everything before its BCC and ETX.
template <class Iterator>
uint8_t FrameBCC(Iterator first, Iterator last) {
    uint8_t bcc = 0;
    if (first == last) return bcc;
    for (++first; first != last; ++first) bcc ^= static_cast<uint8_t>(*first & 0xFF);
    return bcc;
}

}  // namespace unit_COMM
