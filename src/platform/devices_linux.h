// The Linux device layer's seams for tests: a fixture tree in place of /.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The directory that stands for "/" when the layer reads sysfs ("" or "/" for
// the real one). Under another root the udev database is not consulted.
void SetDeviceRoot(const std::string& root);
// The names of the serial devices present, "description (/dev/ttyXXX)", in
// the order GetClassDevs lists them.
std::vector<std::string> SerialDeviceNames();

}  // namespace platform
