// The program's command line as UTF-8 texts, the program name first. On
// Windows it is taken in UTF-16 from the system (GetCommandLineW), so a file
// name outside the ANSI code page ("Grün.DOV" on any code page, "東京.DOV" on
// 1252) reaches its file; elsewhere it is main's argv as it came.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace platform
