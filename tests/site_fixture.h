// What the tests of dov site share: a folder with the schedule Plan.DOV, a
// site file written into it, and the send logs its lines leave, read back
// through dov log and compared with what dov frames says was to go out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "run_program.h"
#include "text_lines.h"

// The emulator the tests run under ("" for a native build).
#ifndef DOV_TEST_EMULATOR
#define DOV_TEST_EMULATOR ""
#endif

class DovSiteRun : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        // dov site starts its senders as programs of this machine: under a
        // user-mode emulator without binfmt_misc a cross-built dov cannot start another.
        if (std::string(DOV_TEST_EMULATOR) != "")
            GTEST_SKIP() << "dov site's senders are started as programs of this machine, which a cross-built dov "
                            "under " << DOV_TEST_EMULATOR << " is not (no binfmt_misc here)";
        PutFile("Plan.DOV", DataFile("clean.DOV"));
    }
    std::string SiteFile(const std::string& lines) {
        PutFile("site.json", "{\"lines\": [\n" + lines + "\n]}\n");
        return (dir / "site.json").string();
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    // The frame lines dov frames gives for a station of Plan.DOV.
    std::vector<std::string> Frames(const std::string& station) const {
        const TProgramRun run = RunDov({"frames", At("Plan.DOV"), "--station", station});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return TextLines(run.Out);
    }
    // Per transfer of a send log: its stations and how many frames it holds.
    std::vector<std::pair<std::string, size_t>> Transfers(const std::string& log) const {
        const TProgramRun run = RunDov({"log", log, "--json"});
        EXPECT_EQ(run.ExitCode, 0) << log << ": " << run.Out << run.Err;
        std::vector<std::pair<std::string, size_t>> transfers;
        const auto doc = nlohmann::json::parse(run.Out, nullptr, false);
        if (!doc.is_object()) return transfers;
        for (const auto& t : doc["transfers"]) {
            std::string stations;
            for (const auto& s : t["stations"]) stations += (stations.empty() ? "" : ",") + s.get<std::string>();
            transfers.emplace_back(stations, t["frames"].size());
        }
        return transfers;
    }
    // The frame lines of a send log, without its timestamp lines.
    std::vector<std::string> LoggedFrames(const std::string& log) const {
        std::vector<std::string> frames;
        for (const auto& line : TextLines(FileBytes(std::filesystem::path(log).filename().string())))
            if (!line.empty() && line[0] == ' ') frames.push_back(line);
        return frames;
    }
};
