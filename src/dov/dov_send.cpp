// dov send: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Send(const Args&) {
    std::cerr << "dov send: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
