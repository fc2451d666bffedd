// dov simulate: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Simulate(const Args&) {
    std::cerr << "dov simulate: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
