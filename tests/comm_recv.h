// The reply as one text for the tests: its bytes, or "TimeUp" when none came
// (a reply may spell that too; the transfer uses CommRecvReply to tell them apart).
#pragma once

#include <string>

#include "unit_COMM.h"

inline std::u16string CommRecvOrTimeUp() {
    std::u16string reply;
    return unit_COMM::CommRecvReply(reply) ? reply : std::u16string(u"TimeUp");
}
