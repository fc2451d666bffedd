// unit_File: the unit's globals and their start state.
#include "unit_File.h"

#include "unit_File_Internal.h"

namespace unit_File_Internal {
// A start value set here is repeated by hand in InitUnitFile; the two must stay equal.
std::u16string SendLogOverride;
std::u16string SendLogStamp;
bool SendLogStampDue = false;
int64_t SendLogOwnEnd = -1;
std::function<bool(uint32_t)> SendLogWait;
}

namespace unit_File {

TAppStatus App;
// One element more than PrgMax, so entry n sits at Prg[n] and Prg[255] is valid.
TProgram Prg[PrgMax + 1];
std::vector<std::u16string> rEvent;

void InitUnitFile() {
    App = TAppStatus{};
    ClearPrg();
    Prg[0] = TProgram{};
    rEvent.clear();
    unit_File_Internal::SendLogOverride.clear();
    unit_File_Internal::SendLogStamp.clear();
    unit_File_Internal::SendLogStampDue = false;
    unit_File_Internal::SendLogOwnEnd = -1;
    // Leaves the function empty: calling it unchecked would throw std::bad_function_call.
    unit_File_Internal::SendLogWait = nullptr;
}

}  // namespace unit_File
