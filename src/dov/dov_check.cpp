// dov check: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Check(const Args&) {
    std::cerr << "dov check: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
