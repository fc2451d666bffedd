// The order in which ports are listed, by the dov command line and the window
// alike: runs of digits compared as numbers, the rest as text, so /dev/pts/3
// comes before /dev/pts/10 and ttyUSB9 before ttyUSB10.
#pragma once

#include <string_view>

namespace platform {

bool NaturalOrderBefore(std::string_view a, std::string_view b);

}  // namespace platform
