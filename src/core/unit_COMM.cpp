// unit_COMM: the unit's globals and their start state.
#include "unit_COMM.h"

namespace unit_COMM {

std::u16string CommName[CommMax + 1];
platform::SerialHandle CommHandle = 0;
bool CommFlag = false;
std::u16string CommBPS;
std::u16string CommParity;
std::u16string CommDBit;
std::u16string CommSBit;
platform::TDCB DCBData;

void CommSetLineDefaults() {
    CommBPS = u"115200";
    CommParity = u"None";
    CommDBit = u"8";
    CommSBit = u"1";
}

void InitUnitCOMM() {
    for (auto& name : CommName) name.clear();
    CommHandle = 0;
    CommFlag = false;
    CommBPS.clear();
    CommParity.clear();
    CommDBit.clear();
    CommSBit.clear();
    DCBData = platform::TDCB{};
    CommBusyWaitMs = 0;
}

}  // namespace unit_COMM
