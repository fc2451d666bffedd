// Entry of dov: the locale for file names and texts, then the commands.
#include <clocale>

#include "dov/dov.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A closed pipe or a full file is a failed write that dov reports, never its end.
    platform::WriteSignalsIgnore();
    return dov::Main(argc, argv);
}
