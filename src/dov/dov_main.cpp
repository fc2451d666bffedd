// Entry of dov: the locale for file names and texts, the console's own
// output, then the commands with the command line as UTF-8 (on Windows taken
// from its UTF-16 form).
#include <clocale>

#include "dov/dov.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A closed pipe or a full file is a failed write that dov reports, never its end.
    platform::WriteSignalsIgnore();
    // A Windows console shows UTF-16; a pipe or a file still gets UTF-8.
    platform::StandardStreamsToConsole();
    return dov::Main(platform::CommandLineArguments(argc, argv));
}
