// Runs a dov command inside the test program, through dov's own main routine
// (the prologue and its one catch included), writing to streams of its own
// instead of standard output and error: for tests that need the fake clock or
// the test's own devices.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "dov/dov.h"

struct TDovRun {
    int Code = -1;
    std::string Out, Err;
};

inline TDovRun RunDovInProcess(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"dov"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::ostringstream out, err;
    TDovRun run;
    run.Code = dov::Main(static_cast<int>(argv.size()), raw.data(), out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}
