// Entry of dov: the locale for file names and texts, then the commands with
// the command line as UTF-8 (on Windows taken from its UTF-16 form).
#include <clocale>

#include "dov/dov.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return dov::Main(platform::CommandLineArguments(argc, argv));
}
