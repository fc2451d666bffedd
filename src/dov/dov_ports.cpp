// dov ports: the serial ports the window would offer.
#include <iostream>

#include "dov/dov.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace dov {

namespace {


}  // namespace

int Ports(const TCommandArgs&) {
    CommPortSearch();
    for (int k = CommMin; k <= CommMax; ++k)
        if (!CommName[k].empty()) std::cout << TextToUtf8(CommName[k]) << "\n";
    return ExitOK;
}

}  // namespace dov
