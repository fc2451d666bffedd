// dov log: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Log(const Args&) {
    std::cerr << "dov log: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
