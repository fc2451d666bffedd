// unit_File: the unit's globals and their start state.
#include "unit_File.h"

TAppStatus App;
TProgram Prg[PrgMax + 1];
std::vector<std::u16string> rEvent;
