// Other programs started by this one and followed to their end: each from its
// path and its arguments as a list (no shell, no command line read from text),
// standard input empty, standard output and error each read through a pipe.
// dov site runs one dov send per line this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// An argument as a Windows program's C runtime reads it back whole from its
// command line: quoted when it holds a blank or a quote or is empty,
// backslashes doubled before a quote (process_win32.cpp; Windows only).
std::u16string CommandLineArgument(const std::u16string& arg);

// What came from the children since the last look: bytes of one stream, or an end.
struct TChildOutput {
    size_t Child = 0;   // the index Start gave
    int Stream = 0;     // 1 standard output, 2 standard error, 0 the child ended
    std::string Bytes;
    int Exit = 0;       // once ended: its exit code, 128 + N when signal N ended it
};

class TChildren {
public:
    TChildren();
    // Children still running are asked to stop and waited for.
    ~TChildren();
    TChildren(const TChildren&) = delete;
    TChildren& operator=(const TChildren&) = delete;

    // Starts program with args (args[0] is the program's name as it sees it);
    // the child's index, or SIZE_MAX with the reason in LastError().
    size_t Start(const std::u16string& program, const std::vector<std::string>& args);
    // Waits up to timeoutMs for output or the end of any child and returns what
    // came; returns early, maybe with nothing, on a termination request.
    std::vector<TChildOutput> Wait(uint32_t timeoutMs);
    // Asks a child still running to stop as a termination signal would
    // (signal: SIGINT 2, SIGTERM 15, SIGHUP 1; on Windows every one is Ctrl+Break).
    void Stop(size_t child, int signal);
    // How many have not ended (and been reported by Wait) yet.
    size_t Running() const;

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// How many children at once the system lets this program follow with
// streamsEach pipes each, raising its own limit on open files as far as it may;
// why no more, in the operator's words, into why ("" when nothing limits it
// below wanted).
size_t ChildrenAllowed(size_t wanted, size_t streamsEach, std::string& why);

}  // namespace platform
