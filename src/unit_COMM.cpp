// unit_COMM: the unit's globals and their start state.
#include "unit_COMM.h"

// Holds the connection state that the port routines share, and puts it back to its starting
// values.
std::u16string CommName[CommMax + 1];
platform::SerialHandle CommHandle = 0;
bool CommFlag = false;
std::u16string CommBPS;
std::u16string CommParity;
std::u16string CommDBit;
std::u16string CommSBit;
platform::TDCB DCBData;
