// Entry of dov: the locale for file names and texts, then the commands.
#include <clocale>

#include "dov/dov.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return dov::Main(argc, argv);
}
