// unit_File: the unit's globals and their start state.
#include "unit_File.h"

#include "unit_File_Internal.h"

TAppStatus App;
TProgram Prg[PrgMax + 1];
std::vector<std::u16string> rEvent;

namespace unit_File_Internal {
std::u16string SendLogOverride;
}

void InitUnitFile() {
    App = TAppStatus{};
    ClearPrg();
    Prg[0] = TProgram{};
    rEvent.clear();
    unit_File_Internal::SendLogOverride.clear();
}
