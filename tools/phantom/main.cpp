// qov-phantom: builds the demo bundle's tables in a simulated scanner and, for its B
// stream's description, writes a phantom cine as test data: "<out>/testvector/" (info.yml
// and raw 8-bit frames) and the same folder zipped as "<out>/testvector.zip".

#include "tools/phantom/Bundle.h"
#include "tools/phantom/Phantom.h"
#include "tools/phantom/TestVector.h"

#include "core/localdriver/LentSignals.h"
#include "core/simulator/FrameGenerator.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Answers the exit status as well, so main can print the text and leave in one statement.
int usage(const char* program) {
    std::cerr << "usage: " << program
              << " --out <folder> [--bundle <folder>] [--frames 16..32] [--seed <n>]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string bundleFolder = qov::phantom::defaultBundleFolder();
    qov::phantom::Settings settings;
    // Options are read as key and value pairs. A last word without a partner is not looked at
    // here; the even argc it causes is refused after the loop.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--out") {
            out = value;
        } else if (key == "--bundle") {
            bundleFolder = value;
        } else if (key == "--frames") {
            // Text that is not a number gives 0, which the range check below refuses.
            settings.frames = std::atoi(value.c_str());
        } else if (key == "--seed") {
            // Base 0 accepts decimal as well as hexadecimal with a 0x prefix.
            settings.seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        } else {
            return usage(argv[0]);
        }
    }
    // The program name plus whole pairs makes argc odd: "--out x --seed" gives 4 and ends in the
    // usage text.
    if (out.empty() || argc % 2 == 0 || settings.frames < 16 || settings.frames > 32) {
        return usage(argv[0]);
    }
    try {
        const auto bundle = qov::phantom::loadBundle(bundleFolder);
        const auto stream = qov::phantom::bStream(bundle, out + "/scanner");
        const auto frames = qov::phantom::makeFrames(stream.outputInfo, *bundle.probe, settings);
        const std::string folder = out + "/testvector";
        // Clears an earlier run's output: after 32 frames, a run of 16 would otherwise leave
        // 016.raw to 031.raw behind. It comes after the frames are made, so a bundle that fails to
        // build leaves the old folder as it was.
        std::filesystem::remove_all(folder);
        const auto names =
            qov::phantom::writeTestData(folder, stream.outputInfo, stream.streamId, frames);
        qov::phantom::zipTestData(folder, names, out + "/testvector.zip");
        std::cout << "wrote " << frames.size() << " frames of "
                  << stream.outputInfo.size.samplesPerLine << " x "
                  << stream.outputInfo.size.numberOfLines << " for stream " << stream.streamId
                  << " into " << folder << " and " << out << "/testvector.zip" << std::endl;
    } catch (const std::exception& e) {
        // Status 1 means the work failed, as opposed to 2 for wrong arguments.
        std::cerr << "qov-phantom: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
