// Runs a dov command inside the test program, through dov's own main routine
// (the prologue and its one catch included), with standard output and error
// captured: for tests that need the fake clock or the test's own devices.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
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
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TDovRun run;
    run.Code = dov::Main(static_cast<int>(argv.size()), raw.data());
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    run.Out = testing::internal::GetCapturedStdout();
    run.Err = testing::internal::GetCapturedStderr();
    return run;
}
