/*
 * Supplies simulator tests with a frame generator wired to signals the test itself holds, and with
 * a directory for files. The generator is built from the struct's own signal members, so a test
 * can reach by name the same objects it was constructed with. The default encoder keeps frame
 * bytes as they are, and the directory is removed when its owner goes out of scope.
 */
#pragma once

// The eleven signals a simulated scanner is built with, and a scratch data directory.

#include "core/simulator/FrameGenerator.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace qov::simulatortest {

struct ScratchDirectory {
    ScratchDirectory() {
        std::random_device device;
        path = std::filesystem::temp_directory_path() /
               ("qov-simulator-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        // The error code overload is used because an exception leaving a destructor would end the
        // test program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would name the same directory, and whichever died first would delete it under the
    // other.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::filesystem::path path;
};

/// Hands the bytes back unchanged, so tests can see what an encoded frame held.
inline DataBlock copyEncoder(const std::uint8_t* data, int samples, int lines, int,
                             CompressionType) {
    // Counts one byte per sample, widening both factors first so that the product is not computed
    // in int.
    return DataBlock(static_cast<std::size_t>(samples) * static_cast<std::size_t>(lines), data);
}

struct GeneratorSignals {
    driver::FreezeSignal freeze;
    driver::ButtonSignal button;
    driver::UserFunctionSignal userFunction;
    IMachine::FlagsSignal flags;
    IMachine::FlagSignal flag;
    driver::ShutdownSignal shutdown;
    FrameGenerator::StreamSelectionSignal selection;
    driver::DebugMessageSignal debug;
    driver::TestResultSignal testResult;
    driver::CalibrationSignal calibration;
    FrameGenerator::EllipseSignal ellipse;

    std::unique_ptr<FrameGenerator> make(const std::string& directory,
                                         FrameGenerator::Encoder encoder = copyEncoder) {
        return std::make_unique<FrameGenerator>(freeze, button, userFunction, flags, flag, shutdown,
                                                selection, debug, testResult, calibration, ellipse,
                                                directory, std::move(encoder));
    }
};

} // namespace qov::simulatortest
