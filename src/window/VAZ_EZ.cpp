// VAZ_EZ: the program entry. Brings up the application object, creates the one
// main window (its FormCreate runs inside) and runs the message loop until the
// operator taps the quit picture. --help and --version print and end before
// any window or display is needed.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/arguments.h"
#include "platform/terminal.h"
#include "unit_File.h"
#include "unit_VAZEZ.h"

namespace {

const char* const VAZ_EZHelp =
    "Usage: VAZ_EZ [--help | --version]\n"
    "The window of DOV II: edits the daily schedule of 255 timed entries, saves and\n"
    "loads NAME.DOV schedules in the program folder (the folder of VAZ_EZ) and sends\n"
    "the schedule over a serial port, logging each frame to SendLog.Dat there. It\n"
    "fills the screen; the cross at the top right ends it. It needs a graphical\n"
    "session (X11 or Wayland); Qt's own options (-platform NAME, ...) pass to Qt.\n"
    "\n"
    "  -h, --help     print this text and end\n"
    "  -V, --version  print the version and end\n"
    "\n"
    "The command line dov works on the same files and ports: 'dov --help', 'man dov'.\n";

// The first of --help/-h and --version/-V before a "--", or nothing.
std::string ConventionOption(const std::vector<std::string>& args) {
    const auto end = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--");
    for (auto a = args.begin() + (args.empty() ? 0 : 1); a != end; ++a)
        if (*a == "--help" || *a == "-h" || *a == "--version" || *a == "-V") return *a;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = ConventionOption(platform::CommandLineArguments(argc, argv));
    if (!option.empty()) {
        platform::StandardOutputToParentConsole();
        try {
            std::fputs(option == "--help" || option == "-h" ? VAZ_EZHelp : unit_File::AppVersionText("VAZ_EZ").c_str(),
                       stdout);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "VAZ_EZ: %s\n", e.what());
            return 1;
        }
        std::fflush(stdout);
        return 0;
    }
    TApplication Application(argc, argv);
    Application.Initialize();
    Tfrm_VAZEZ frm_VAZEZ;
    Application.Run(frm_VAZEZ);
    return 0;
}
