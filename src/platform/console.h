// dov's standard output and error when they are a console. A Windows console
// shows bytes in its own code page (1252, 1251, 932, ...), so the UTF-8 that dov
// writes would come out as mojibake ("GrÃ¼n.DOV"): there text reaches a console
// as UTF-16 (WriteConsoleW), and a pipe or a file still gets the UTF-8 bytes.
// A POSIX terminal takes the locale's UTF-8 as it is: nothing to do there.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Once at start-up, before anything is written: std::cout and std::cerr that
// lead to a console write to it as UTF-16.
void StandardStreamsToConsole();

// How many bytes at the end of text begin a UTF-8 character that is not
// complete yet (0 to 3): held back until the rest is written.
size_t IncompleteUtf8Tail(const std::string& text);

}  // namespace platform
