// unit_Transfer: the unit's globals and their start state.
#include "unit_Transfer.h"

namespace unit_Transfer {

bool SendStop = false;
bool SendRunning = false;

void InitUnitTransfer() {
    SendStop = false;
    SendRunning = false;
}

}  // namespace unit_Transfer
