// The command line on Windows, from its UTF-16 form: main's argv is in the ANSI
// code page, where a character outside it has already become "?".
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/utf8.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    ::LocalFree(wide);
    return args;
}

}  // namespace platform
