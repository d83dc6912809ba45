/*
 * Gathers what a simulated scanner needs to build the demo's tables and finds the B stream those
 * tables describe. The probe is fixed in code and the user controls are default-constructed, while
 * script, sequences and parameters are read from YAML. A loaded bundle is then handed to a
 * temporary scanner, whose image description is searched for a matching stream.
 */
#include "tools/phantom/Bundle.h"

#include "core/localdriver/LentSignals.h"
#include "core/simulator/FrameGenerator.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace qov::phantom {

Probe demoProbe() {
    Probe probe;
    probe.geometry.type = probe::Type::curved;
    probe.geometry.elements = 128;
    probe.geometry.pitch = 300.0;
    probe.geometry.radius = 45.0;
    probe.geometry.lensthickness = 1.0;
    probe.capabilities.defaultLineDensity = 128;
    probe.capabilities.txChannels = 64;
    probe.capabilities.rxChannels = 64;
    probe.capabilities.nbeamformers = 4;
    probe.capabilities.txClockFreq = 120.0;
    probe.capabilities.rxClockFreq = 40.0;
    probe.capabilities.hardware = driver::HardwareVersion::v1;
    probe.stackinfo.elevationHeight = 4.0;
    probe.stackinfo.elevationFocus = 20.0;
    probe.stackinfo.centerFreq = 3.5;
    probe.stackinfo.lowRangeFreq = 2.0;
    probe.stackinfo.upperRangeFreq = 5.0;
    return probe;
}

Bundle loadBundle(const std::string& folder) {
    Bundle bundle;
    bundle.probe = std::make_shared<const Probe>(demoProbe());
    bundle.userControls = std::make_shared<const UserControlsCalc>();
    bundle.script = std::make_shared<const sequence::Script>(
        sequence::parseScriptFile(folder + "/script.yml").value);
    bundle.sequences = std::make_shared<const sequence::Sequences>(
        sequence::parseSequences(YAML::LoadFile(folder + "/sequences.yml")).value);
    // Filled through a pointer to a mutable map first, because the bundle holds its parts as
    // pointers to const. Values stay text here, numbers included.
    auto parameters = std::make_shared<parameter::Map>();
    for (const auto& entry : YAML::LoadFile(folder + "/parameters.yml")) {
        (*parameters)[entry.first.as<std::string>()] = entry.second.as<std::string>();
    }
    bundle.parameters = std::move(parameters);
    return bundle;
}

StreamInfo bStream(const Bundle& bundle, const std::string& scannerFolder) {
    // Declared before the scanner that is given them, so they are destroyed after it.
    driver::LentSignals s;
    FrameGenerator scanner(
        s.freeze, s.button, s.userFunction, s.flags, s.flag, s.shutdown, s.streamSelection,
        s.debugMessage, s.testResult, s.calibration, s.ellipse, scannerFolder,
        [](const std::uint8_t*, int, int, int, CompressionType) { return DataBlock(); });
    // loadScripts answers an error text on failure and nothing on success, hence the throw when
    // the value is set.
    if (const auto error = scanner.loadScripts(*bundle.probe, *bundle.userControls, *bundle.script,
                                               *bundle.sequences, *bundle.parameters)) {
        throw std::runtime_error("The demo bundle does not build: " + *error);
    }
    // The first 8-bit B pre-scan stream wins. It is returned by value, so it stays usable after
    // the scanner is gone.
    for (const auto& stream : scanner.getImageInfo().streams) {
        if (stream.outputInfo.type == DataType::bPreScan &&
            stream.outputInfo.size.sampleSize == 1) {
            return stream;
        }
    }
    throw std::runtime_error("The demo bundle describes no 8-bit B pre-scan stream");
}

std::string defaultBundleFolder() {
    return QOV_PHANTOM_BUNDLE;
}

} // namespace qov::phantom
