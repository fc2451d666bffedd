// The command line on POSIX: the bytes main was given (file names are bytes).
#include "platform/arguments.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace platform
