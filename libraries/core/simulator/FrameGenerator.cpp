/*
 * Presents the simulated scanner through the IMachine interface and keeps its state and its worker
 * thread in Impl. Scripts, memories, the run state and software updates go to Impl, which answers
 * directly or posts work to the worker. Requests with nothing simulated behind them return fixed
 * answers on the spot. Results also come back through signals: images and the stream list through
 * members of Impl, the others through the signals that the caller passed to the constructor.
 */
#include "core/simulator/FrameGenerator.h"

#include "core/simulator/FrameGeneratorImpl.h"

#include <stdexcept>
#include <utility>

namespace qov {

FrameGenerator::FrameGenerator(driver::FreezeSignal& freeze, driver::ButtonSignal& button,
                               driver::UserFunctionSignal& userFunction, FlagsSignal& flags,
                               FlagSignal& flag, driver::ShutdownSignal& shutdown,
                               StreamSelectionSignal& streamSelection,
                               driver::DebugMessageSignal& debugMessage,
                               driver::TestResultSignal& testResult,
                               driver::CalibrationSignal& calibration, EllipseSignal& ellipse,
                               std::string directory, Encoder encoder) {
    // Checked before Impl exists, so a refused encoder leaves no directory, thread or signal
    // connection behind. An empty std::function would otherwise throw only when it is called, well
    // after construction.
    if (!encoder)
        throw std::runtime_error("FrameGenerator needs an image encoder");
    // The signals are matched to the members of Signals by position alone, so both lists must keep
    // the same order.
    impl_ = std::make_unique<Impl>(Impl::Signals{freeze, button, userFunction, flags, flag,
                                                 shutdown, streamSelection, debugMessage,
                                                 testResult, calibration, ellipse},
                                   std::move(directory), std::move(encoder));
}

// Defined here, where Impl is complete: std::unique_ptr cannot delete a type that the header only
// declares.
FrameGenerator::~FrameGenerator() = default;

StatusInfo FrameGenerator::getStatus() {
    return Impl::status();
}
StreamList FrameGenerator::getImageInfo() {
    return impl_->imageInfo();
}
boost::optional<Probe> FrameGenerator::getProbe() {
    return impl_->probe();
}

// An empty result means success; otherwise it holds the message of the std::runtime_error raised
// while the tables or the frame state were built.
boost::optional<std::string> FrameGenerator::loadScripts(const Probe& probe,
                                                         const UserControlsCalc& userControls,
                                                         const sequence::Script& script,
                                                         const sequence::Sequences& sequences,
                                                         const parameter::Map& parameters) {
    return impl_->loadScripts(probe, userControls, script, sequences, parameters);
}

bool FrameGenerator::writeMemory(const comm::hdr& header, const std::uint8_t* data,
                                 std::size_t length) {
    return impl_->writeMemory(header, data, length);
}

// The pointer leads into a copy held by Impl and lasts until the next readMemory call replaces
// that copy. Null means that the block does not hold the whole range.
const std::uint8_t* FrameGenerator::readMemory(const comm::hdr& header) {
    return impl_->readMemory(header);
}

std::uint32_t FrameGenerator::getBlockSize(driver::Block block) {
    return impl_->blockSize(block);
}

// The change is only queued when this returns: after a stop, a frame already in production can
// still be emitted.
bool FrameGenerator::runStopSequence(bool run) {
    impl_->setRunning(run);
    return true;
}

bool FrameGenerator::requestSoftwareUpdate(const std::uint8_t* data, std::size_t length) {
    return impl_->requestSoftwareUpdate(data, length);
}

bool FrameGenerator::checkSoftwareVersion(const std::uint8_t* first, std::size_t firstLength,
                                          const std::uint8_t* second, std::size_t secondLength) {
    return impl_->checkSoftwareVersion(first, firstLength, second, secondLength);
}

bool FrameGenerator::setParameters(const parameter::Values&) {
    return true;
}
bool FrameGenerator::setVcaParameters(const sequence::AfeInfo&) {
    return true;
}
bool FrameGenerator::cancelShutdown(bool) {
    return true;
}
bool FrameGenerator::setInertialModule(const sequence::InertialInfo&, inertial::Actions) {
    return true;
}
bool FrameGenerator::ping(const std::string&) {
    return true;
}
bool FrameGenerator::requestQualityStatistics(std::uint8_t, std::uint8_t) {
    return true;
}

RawDataResponseInfo FrameGenerator::requestRawData(const RawDataRequestInfo&) {
    RawDataResponseInfo response;
    response.available = true;
    response.count = 1;
    response.size = 1024;
    response.fileName = "rawdata.tar";
    return response;
}

bool FrameGenerator::requestBufferedImages(const BufferedImageRequestInfo&) {
    return true;
}
bool FrameGenerator::setPowerSupply(const sequence::PowerSupplyInfo&) {
    return true;
}
bool FrameGenerator::calibrateImu(inertial::CalibrationType) {
    return true;
}
test::Result FrameGenerator::runTest(const test::Run& run) {
    return Impl::runTest(run);
}
bool FrameGenerator::optimizeWifi(connectivity::Optimization) {
    return true;
}
bool FrameGenerator::setImagingAllowed(bool) {
    return true;
}
bool FrameGenerator::runUserFunction(driver::UserFunction) {
    return true;
}
void FrameGenerator::reserved1() {}
void FrameGenerator::reserved2() {}

// Emitted on the worker thread, so a listener must guard whatever it shares with other threads.
IMachine::StreamedImageSignal& FrameGenerator::streamedImageSignal() {
    return impl_->imageSignal;
}
// Emitted from within loadScripts and from the selection and ellipse handlers, on the thread of
// whoever triggered them.
IMachine::StreamListSignal& FrameGenerator::streamListSignal() {
    return impl_->streamListSignal;
}
// From here on the accessors return the caller's own signals by reference, so connecting through
// them or to the original object is the same.
driver::FreezeSignal& FrameGenerator::freezeSignal() {
    return impl_->signals.freeze;
}
driver::ButtonSignal& FrameGenerator::buttonSignal() {
    return impl_->signals.button;
}
driver::UserFunctionSignal& FrameGenerator::userFunctionSignal() {
    return impl_->signals.userFunction;
}
IMachine::FlagsSignal& FrameGenerator::flagsSignal() {
    return impl_->signals.flags;
}
IMachine::FlagSignal& FrameGenerator::flagSignal() {
    return impl_->signals.flag;
}
driver::ShutdownSignal& FrameGenerator::shutdownSignal() {
    return impl_->signals.shutdown;
}
driver::DebugMessageSignal& FrameGenerator::debugMessageSignal() {
    return impl_->signals.debugMessage;
}
driver::CalibrationSignal& FrameGenerator::calibrationSignal() {
    return impl_->signals.calibration;
}
driver::TestResultSignal& FrameGenerator::testResultSignal() {
    return impl_->signals.testResult;
}

} // namespace qov
