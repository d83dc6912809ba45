#pragma once

// The simulated scanner: scanner memories in RAM, the hardware tables built from every
// script upload, the stream list derived from them and synthetic frames on two timers.

#include "core/enums/types/ImageEnums.h"
#include "core/image/DataBlock.h"
#include "core/simulator/Ellipse.h"
#include "core/simulator/IMachine.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov {

class FrameGenerator : public IMachine {
public:
    /// Compresses one frame: (bytes, samples per line, lines, quality, compression).
    using Encoder = std::function<DataBlock(const std::uint8_t*, int, int, int, CompressionType)>;
    using StreamSelectionSignal = driver::Signal<const std::vector<std::uint32_t>&>;
    using EllipseSignal = driver::Signal<const boost::optional<geometry::Ellipse>&>;

    /// The signals belong to the caller and must outlive the scanner. The scanner listens to
    /// the freeze, stream selection and ellipse signals. Throws std::runtime_error for an
    /// empty encoder and the file system's error when the directory cannot be created.
    FrameGenerator(driver::FreezeSignal& freeze, driver::ButtonSignal& button,
                   driver::UserFunctionSignal& userFunction, FlagsSignal& flags, FlagSignal& flag,
                   driver::ShutdownSignal& shutdown, StreamSelectionSignal& streamSelection,
                   driver::DebugMessageSignal& debugMessage, driver::TestResultSignal& testResult,
                   driver::CalibrationSignal& calibration, EllipseSignal& ellipse,
                   std::string directory, Encoder encoder);
    /// Stops frame production and joins the worker before anything else goes.
    ~FrameGenerator() override;
    FrameGenerator(const FrameGenerator&) = delete;
    FrameGenerator& operator=(const FrameGenerator&) = delete;

    // The simulator's own fixed answers, not what a scanner or a driver decides:
    // - getStatus: 25 frames per second, charging status and hardware version 0, the other
    //   readings drawn at random;
    // - the setters and requests without a model here (setParameters, setVcaParameters,
    //   cancelShutdown, setInertialModule, ping, requestQualityStatistics,
    //   requestBufferedImages, setPowerSupply, calibrateImu, optimizeWifi,
    //   setImagingAllowed, runUserFunction) accept everything and change nothing;
    // - requestRawData: always one file "rawdata.tar" of 1024 bytes, available;
    // - runTest: "passed" for every test, with "<name> tests passed" for the voltage, afe,
    //   fpga and msp tests and "unknown test" for any other;
    // - runStopSequence: always true (the run starts or stops on the worker).

    StatusInfo getStatus() override;
    StreamList getImageInfo() override;
    boost::optional<Probe> getProbe() override;
    boost::optional<std::string> loadScripts(const Probe& probe,
                                             const UserControlsCalc& userControls,
                                             const sequence::Script& script,
                                             const sequence::Sequences& sequences,
                                             const parameter::Map& parameters) override;
    bool writeMemory(const comm::hdr& header, const std::uint8_t* data,
                     std::size_t length) override;
    const std::uint8_t* readMemory(const comm::hdr& header) override;
    std::uint32_t getBlockSize(driver::Block block) override;
    bool runStopSequence(bool run) override;
    bool requestSoftwareUpdate(const std::uint8_t* data, std::size_t length) override;
    bool checkSoftwareVersion(const std::uint8_t* first, std::size_t firstLength,
                              const std::uint8_t* second, std::size_t secondLength) override;
    bool setParameters(const parameter::Values& values) override;
    bool setVcaParameters(const sequence::AfeInfo& afe) override;
    bool cancelShutdown(bool cancel) override;
    bool setInertialModule(const sequence::InertialInfo& inertial,
                           inertial::Actions actions) override;
    bool ping(const std::string& text) override;
    bool requestQualityStatistics(std::uint8_t first, std::uint8_t second) override;
    RawDataResponseInfo requestRawData(const RawDataRequestInfo& request) override;
    bool requestBufferedImages(const BufferedImageRequestInfo& request) override;
    bool setPowerSupply(const sequence::PowerSupplyInfo& powerSupply) override;
    bool calibrateImu(inertial::CalibrationType type) override;
    test::Result runTest(const test::Run& run) override;
    bool optimizeWifi(connectivity::Optimization optimization) override;
    bool setImagingAllowed(bool allowed) override;
    bool runUserFunction(driver::UserFunction function) override;
    void reserved1() override;
    void reserved2() override;

    StreamedImageSignal& streamedImageSignal() override;
    StreamListSignal& streamListSignal() override;
    driver::FreezeSignal& freezeSignal() override;
    driver::ButtonSignal& buttonSignal() override;
    driver::UserFunctionSignal& userFunctionSignal() override;
    FlagsSignal& flagsSignal() override;
    FlagSignal& flagSignal() override;
    driver::ShutdownSignal& shutdownSignal() override;
    driver::DebugMessageSignal& debugMessageSignal() override;
    driver::CalibrationSignal& calibrationSignal() override;
    driver::TestResultSignal& testResultSignal() override;

    struct FrameState;
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
