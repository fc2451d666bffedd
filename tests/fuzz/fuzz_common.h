// What the fuzz programs share: a program directory of their own on a memory
// file system (saves there cost no disk flush) and a multi-byte locale, so the
// code page conversion meets invalid sequences.
#pragma once

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

namespace fuzz {

inline std::filesystem::path& ProgramDir() {
    static std::filesystem::path dir;
    return dir;
}

// Called once from LLVMFuzzerInitialize.
inline void Setup() {
    if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8")) {
        std::fprintf(stderr, "fuzz: the locale C.UTF-8 is missing\n");
        std::abort();
    }
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::random_device rd;
    ProgramDir() = base / ("dov-fuzz-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (!std::filesystem::create_directories(ProgramDir(), ec)) {
        std::fprintf(stderr, "fuzz: cannot make %s: %s\n", ProgramDir().c_str(), ec.message().c_str());
        std::abort();
    }
    // Removed again when the run ends, also after a crash report exits the program.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(ProgramDir(), ec);
    });
}

// Setup for a target that drives dov's commands: their reports to standard
// output go nowhere; only faults matter.
inline void SetupWithoutOutput() {
    Setup();
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

inline void FreshState() {
    unit_File::InitUnitFile();
    unit_COMM::InitUnitCOMM();
    unit_Transfer::InitUnitTransfer();
    unit_File::App.Path = unit_File::Utf8ToText(ProgramDir().string() + "/");
}

inline void PutFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(ProgramDir() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", (ProgramDir() / name).c_str());
        std::abort();
    }
}

// The schedule file's bytes from the input. An input that begins with
// "\xFF\xFFMB" stands for its rest repeated to a megabyte, so lines of a
// megabyte and files without line ends are reached without a megabyte-long
// input. (A megabyte takes seconds under the fuzzer's instrumentation, hence a
// prefix that mutation rarely makes by chance.)
inline constexpr char MegabytePrefix[] = "\xFF\xFFMB";

inline std::string ScheduleBytes(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    constexpr size_t prefix = sizeof MegabytePrefix - 1;
    if (bytes.size() > prefix && bytes.compare(0, prefix, MegabytePrefix) == 0) {
        const std::string unit = bytes.substr(prefix);
        bytes.clear();
        bytes.reserve((size_t{1} << 20) + unit.size());
        while (bytes.size() < (size_t{1} << 20)) bytes += unit;
    }
    return bytes;
}

#define FUZZ_CHECK(condition, ...)                                      \
    do {                                                                \
        if (!(condition)) {                                             \
            std::fprintf(stderr, "fuzz check failed: %s: ", #condition); \
            std::fprintf(stderr, __VA_ARGS__);                          \
            std::fprintf(stderr, "\n");                                 \
            std::abort();                                               \
        }                                                               \
    } while (0)

}  // namespace fuzz
