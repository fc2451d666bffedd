// dov ports: the serial ports the window would offer.
#include <iostream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace dov {

int Ports(const TCommandArgs& args) {
    unit_COMM::CommPortSearch();
    std::vector<std::u16string> found;
    for (int k = unit_COMM::CommMin; k <= unit_COMM::CommMax; ++k)
        if (!unit_COMM::CommName[k].empty()) found.push_back(unit_COMM::CommName[k]);
    if (args.Flag("--json")) {
        TJson ports = TJson::array();
        for (const auto& name : found)
            ports.push_back({{"name", unit_File::TextToUtf8(name)},
                             {"path", unit_File::TextToUtf8(unit_COMM::CommPortPath(name))}});
        PrintJson(*args.Out, {{"ports", ports}});
    } else {
        std::string out;
        for (const auto& name : found) out += unit_File::TextToUtf8(name) + "\n";
        PrintRaw(*args.Out, out);
    }
    // Said on standard error, so that the list itself stays one name a line.
    if (found.empty())
        *args.Err << "dov ports: no serial ports found (no serial device present"
                  << (platform::PseudoTerminalsExist() ? ", and no dov simulate running)\n" : ")\n");
    else if (found.size() > static_cast<size_t>(unit_COMM::CommOffered))
        *args.Err << "dov ports: " << found.size() << " ports found; the window's port list offers the first "
                  << unit_COMM::CommOffered << "\n";
    return ExitOK;
}

}  // namespace dov
