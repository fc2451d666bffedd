// dov ports: the serial ports the window would offer.
#include <iostream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace dov {

int Ports(const TCommandArgs& args) {
    CommPortSearch();
    if (args.Flag("--json")) {
        TJson ports = TJson::array();
        for (int k = CommMin; k <= CommMax; ++k)
            if (!CommName[k].empty())
                ports.push_back({{"name", TextToUtf8(CommName[k])}, {"path", TextToUtf8(CommPortPath(CommName[k]))}});
        PrintJson({{"ports", ports}});
        return ExitOK;
    }
    for (int k = CommMin; k <= CommMax; ++k)
        if (!CommName[k].empty()) std::cout << TextToUtf8(CommName[k]) << "\n";
    return ExitOK;
}

}  // namespace dov
