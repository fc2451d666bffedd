// dov ports: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Ports(const Args&) {
    std::cerr << "dov ports: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
