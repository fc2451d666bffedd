// dov show: placeholder until the command is built.
#include <iostream>

#include "dov/dov.h"

namespace dov {

int Show(const Args&) {
    std::cerr << "dov show: not available in this build\n";
    return ExitBadInput;
}

}  // namespace dov
