// Entry of dov: picks the command and turns what escapes it into a message and an exit code.
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

#include "dov/dov.h"
#include "unit_File.h"

namespace dov {

int UsageError(const std::string& command, const std::string& message) {
    std::cerr << "dov " << command << ": " << message << "\n"
              << "Try 'dov " << command << " --help'.\n";
    return ExitBadInput;
}

bool WantsHelp(const Args& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace dov

namespace {

const char* const Usage =
    "Usage: dov COMMAND [ARGS]\n"
    "Prepares and loads the daily schedule of a DOV II device.\n"
    "\n"
    "  frames FILE [--station HHHH]   the 15 frames of FILE, one send-log frame line each\n"
    "  check FILE                     every entry that breaks the table's rules, by line\n"
    "  show FILE                      the schedule as the grid would show it\n"
    "  ports                          the serial ports found, as the window lists them\n"
    "  send FILE --port PORT [--station HHHH] [--log FILE]\n"
    "                                 send FILE: addressed with --station, else broadcast\n"
    "  simulate [--station HHHH] [--silent-after N] [--reply HEX]\n"
    "                                 a virtual device on a pseudo-terminal\n"
    "  log [FILE]                     the transfers in a send log, decoded\n"
    "\n"
    "'dov COMMAND --help' tells more. Exit codes: 0 done, 1 bad input (nothing sent),\n"
    "2 the device did not answer, 3 the port cannot be used.\n";

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::map<std::string, int (*)(const dov::Args&)> commands{
        {"frames", dov::Frames}, {"check", dov::Check}, {"show", dov::Show}, {"log", dov::Log},
        {"send", dov::Send},     {"ports", dov::Ports}, {"simulate", dov::Simulate}};
    if (argc < 2) {
        std::cerr << Usage;
        return dov::ExitBadInput;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << Usage;
        return dov::ExitOK;
    }
    const auto found = commands.find(command);
    if (found == commands.end()) {
        std::cerr << "dov: unknown command '" << command << "'\nTry 'dov --help'.\n";
        return dov::ExitBadInput;
    }
    try {
        std::vector<std::u16string> appArgs;
        for (int i = 1; i < argc; ++i) appArgs.push_back(Utf8ToText(argv[i]));
        SetAppStatus(appArgs, 0, 0);
        return found->second(dov::Args(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "dov " << command << ": " << e.what() << "\n";
        return dov::ExitBadInput;
    }
}
