// dov frames: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Frames(const Args&) {
    std::cerr << "dov frames: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
