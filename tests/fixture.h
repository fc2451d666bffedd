// The one fixture every test of the system's units starts from: the globals of
// every unit as at program start, every platform seam a test may set (fake
// clock, device list, version table, serial system calls, device root) back on
// the real system, and a fresh program directory of its own. TearDown puts the
// seams back again, so a test that sets one need not undo it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "doubles/test_hooks.h"
#include "text_lines.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

class FreshState : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetTestHooks();
        unit_File::InitUnitFile();
        unit_COMM::InitUnitCOMM();
        unit_Transfer::InitUnitTransfer();
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("dov-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        unit_File::App.Path = unit_File::Utf8ToText(dir.string() + "/");
    }
    void TearDown() override {
        platform::ResetTestHooks();
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // Bytes of a file in the program directory; fails the test when it is missing.
    std::string FileBytes(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        EXPECT_TRUE(in.good()) << "missing file " << (dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The send log's lines; none while no transfer has written one.
    std::vector<std::string> SendLogLines() const {
        return std::filesystem::exists(dir / "SendLog.Dat") ? TextLines(FileBytes("SendLog.Dat"))
                                                            : std::vector<std::string>{};
    }
    void PutFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
    }

    std::filesystem::path dir;
};

// A table row's name as a test name: letters and digits kept, every other run
// of characters one underscore ("send to a plain file" -> "send_to_a_plain_file").
inline std::string RowName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "row" : out;
}

// A fixture file under tests/data; a missing one fails loudly.
inline std::string DataFile(const std::string& name) {
    std::ifstream in(std::string(DOV_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing test fixture tests/data/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
