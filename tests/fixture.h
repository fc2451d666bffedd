// The one fixture every test of the system's units starts from: the globals of
// every unit as at program start, and a fresh program directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

class FreshState : public ::testing::Test {
protected:
    void SetUp() override {
        InitUnitFile();
        InitUnitCOMM();
        InitUnitTransfer();
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("dov-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        App.Path = Utf8ToText(dir.string() + "/");
    }
    void TearDown() override {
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
    void PutFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
    }

    std::filesystem::path dir;
};

// A fixture file under tests/data; a missing one fails loudly.
inline std::string DataFile(const std::string& name) {
    std::ifstream in(std::string(DOV_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing test fixture tests/data/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
