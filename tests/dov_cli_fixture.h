// The fixture of the dov command-line tests: dov run as the built program.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "run_program.h"

inline std::string Data(const std::string& name) { return std::string(DOV_TEST_DATA) + "/" + name; }

class DovCli : public FreshState {
protected:
    TProgramRun Run(const std::vector<std::string>& args, const TProgramOptions& options = {}) {
        TProgramRun run = RunDov(args, options);
        EXPECT_TRUE(run.Finished) << run.Why;
        return run;
    }
};
