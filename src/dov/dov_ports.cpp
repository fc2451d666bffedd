// dov ports: the serial ports the window would offer.
#include <iostream>

#include "dov/dov.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace dov {

namespace {

const char* const PortsHelp =
    "Usage: dov ports\n"
    "Lists the serial ports present, one name a line, as the window's port list\n"
    "offers them (up to 16). Each name holds the port in its parentheses; give it,\n"
    "or that device path, to 'dov send --port'. Nothing is opened to list them.\n";

}  // namespace

int Ports(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << PortsHelp;
        return ExitOK;
    }
    if (!args.empty()) return UsageError("ports", "unexpected argument '" + args[0] + "'");
    CommPortSearch();
    for (int k = CommMin; k <= CommMax; ++k)
        if (!CommName[k].empty()) std::cout << TextToUtf8(CommName[k]) << "\n";
    return ExitOK;
}

}  // namespace dov
