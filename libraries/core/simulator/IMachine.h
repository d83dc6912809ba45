#pragma once

// A scanner that lives in the process: the in-process driver turns each driver request into
// one call of this interface, made from the driver's own worker thread.

#include "core/driver/Signals.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/parameter/Map.h"
#include "core/probe/Probe.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/StreamList.h"
#include "core/wire/Test.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qov::sequence {
struct Script;
struct Sequences;
struct AfeInfo;
struct PowerSupplyInfo;
struct InertialInfo;
} // namespace qov::sequence

namespace qov {

struct UserControlsCalc;

class IMachine {
public:
    using StreamedImageSignal = driver::StreamedImageSignal;
    using StreamListSignal = driver::Signal<const StreamList&>;
    using FlagsSignal = driver::Signal<bool, bool, std::uint16_t, std::uint16_t>;
    using FlagSignal = driver::Signal<bool>;

    virtual ~IMachine() = default;

    virtual StatusInfo getStatus() = 0;
    /// Empty before the first successful script upload.
    virtual StreamList getImageInfo() = 0;
    /// None before the first successful script upload.
    virtual boost::optional<Probe> getProbe() = 0;
    /// The error text, or none when the tables were built.
    virtual boost::optional<std::string> loadScripts(const Probe& probe,
                                                     const UserControlsCalc& userControls,
                                                     const sequence::Script& script,
                                                     const sequence::Sequences& sequences,
                                                     const parameter::Map& parameters) = 0;
    /// Stores `header.size` bytes of `data` at `header.offset`, growing the block as needed.
    /// False for a negative offset, an end past the 32-bit offset range, or fewer than
    /// `header.size` bytes given.
    virtual bool writeMemory(const comm::hdr& header, const std::uint8_t* data,
                             std::size_t length) = 0;
    /// A copy of the range, valid until the next readMemory; null when the block does not
    /// hold the whole range (or for a negative offset).
    virtual const std::uint8_t* readMemory(const comm::hdr& header) = 0;
    /// 0 for a block never written.
    virtual std::uint32_t getBlockSize(driver::Block block) = 0;
    virtual bool runStopSequence(bool run) = 0;
    /// True when the image equals the last update stored (nothing is written), else stores it.
    virtual bool requestSoftwareUpdate(const std::uint8_t* data, std::size_t length) = 0;
    /// True when the last update stored equals either argument.
    virtual bool checkSoftwareVersion(const std::uint8_t* first, std::size_t firstLength,
                                      const std::uint8_t* second, std::size_t secondLength) = 0;
    virtual bool setParameters(const parameter::Values& values) = 0;
    virtual bool setVcaParameters(const sequence::AfeInfo& afe) = 0;
    virtual bool cancelShutdown(bool cancel) = 0;
    virtual bool setInertialModule(const sequence::InertialInfo& inertial,
                                   inertial::Actions actions) = 0;
    virtual bool ping(const std::string& text) = 0;
    virtual bool requestQualityStatistics(std::uint8_t first, std::uint8_t second) = 0;
    virtual RawDataResponseInfo requestRawData(const RawDataRequestInfo& request) = 0;
    virtual bool requestBufferedImages(const BufferedImageRequestInfo& request) = 0;
    virtual bool setPowerSupply(const sequence::PowerSupplyInfo& powerSupply) = 0;
    virtual bool calibrateImu(inertial::CalibrationType type) = 0;
    virtual test::Result runTest(const test::Run& run) = 0;
    virtual bool optimizeWifi(connectivity::Optimization optimization) = 0;
    virtual bool setImagingAllowed(bool allowed) = 0;
    virtual bool runUserFunction(driver::UserFunction function) = 0;
    virtual void reserved1() = 0;
    virtual void reserved2() = 0;

    /// Frames, emitted on the scanner's own worker thread.
    virtual StreamedImageSignal& streamedImageSignal() = 0;
    /// The same signal under the name the drivers use.
    StreamedImageSignal& eventSignal() { return streamedImageSignal(); }
    /// Emitted with the stream list after every rebuild, under the scanner's lock: a slot
    /// must not call back into the scanner.
    virtual StreamListSignal& streamListSignal() = 0;
    virtual driver::FreezeSignal& freezeSignal() = 0;
    virtual driver::ButtonSignal& buttonSignal() = 0;
    virtual driver::UserFunctionSignal& userFunctionSignal() = 0;
    virtual FlagsSignal& flagsSignal() = 0;
    virtual FlagSignal& flagSignal() = 0;
    virtual driver::ShutdownSignal& shutdownSignal() = 0;
    virtual driver::DebugMessageSignal& debugMessageSignal() = 0;
    virtual driver::CalibrationSignal& calibrationSignal() = 0;
    virtual driver::TestResultSignal& testResultSignal() = 0;
};

} // namespace qov
