/*
 * Answers driver requests with immediate success although no device is behind them. The request
 * methods ignore their other arguments and pass the completion to succeed, which runs it on the
 * caller's thread before the request returns. Results are default or fixed values. The signal
 * getters let callers connect as they would to a real driver, but no method here emits a signal.
 */
#include "core/driver/Null.h"

#include <utility>

namespace qov::driver {

namespace {

/// Succeeds with the given results; an empty completion has nobody to tell.
template <class... Results, class... Values>
void succeed(const Completion<Results...>& done, Values&&... values) {
    // Calling an empty std::function throws std::bad_function_call, and driver requests must not
    // throw. A completion that is present runs inside the request, so the caller must not hold a
    // non-recursive lock that the completion also takes.
    if (done) {
        done(boost::none, std::forward<Values>(values)...);
    }
}

} // namespace

void Null::connect(std::string, unsigned short, long, std::chrono::milliseconds,
                   Completion<const std::string&> done) {
    // The empty text is the interface's answer for a local address that cannot be read, so callers
    // must already cope with it.
    succeed(done, std::string());
}

void Null::disconnect(Done done) {
    succeed(done);
}

void Null::setPrivateKey(std::string, std::string, std::string, Done done) {
    succeed(done);
}

void Null::getStatus(Completion<const StatusInfo&> done) {
    // The completion gets a reference to a temporary that is gone once the request returns; a
    // listener that needs the status later must copy it.
    succeed(done, StatusInfo());
}

// Success is not followed by probeInfoSignal, so code that waits for the probe itself gets nothing
// from this driver.
void Null::getProbeInfo(Done done) {
    succeed(done);
}

// As with the probe, no stream list follows on imageInfoSignal.
void Null::getImageInfo(Done done) {
    succeed(done);
}

void Null::setUDPAddress(std::string, Completion<unsigned short> done) {
    // Port 0 goes with the fact that no image stream is opened; the error is empty all the same,
    // so only the port tells the two apart.
    succeed(done, static_cast<unsigned short>(0));
}

void Null::getMulticastInfo(std::string, Completion<unsigned short> done) {
    succeed(done, static_cast<unsigned short>(0));
}

void Null::sendScripts(const std::shared_ptr<const sequence::Script>&,
                       const std::shared_ptr<const sequence::Sequences>&,
                       const std::shared_ptr<const Probe>&,
                       const std::shared_ptr<const UserControlsCalc>&,
                       const std::shared_ptr<const parameter::Map>&, Done done) {
    // None of the pointers is dereferenced or kept, so null ones do no harm here.
    succeed(done);
}

Canceller Null::writeToZynqMemory(Block, int, const unsigned char*, unsigned long, Done done,
                                  Progress) {
    // The data is not read and the progress callback is not called. The completion runs before the
    // canceller is returned, so it cannot rely on the caller having stored the canceller yet.
    succeed(done);
    // There is nothing left to cancel, but a callable function is returned so that callers can
    // invoke it without testing it first.
    return [] {};
}

Canceller Null::readFromZynqMemory(Block, int, unsigned long,
                                   Completion<const unsigned char*, unsigned long> done, Progress) {
    // Success comes with a null pointer and size 0, so a completion must go by the size before it
    // reads any data.
    succeed(done, static_cast<const unsigned char*>(nullptr), 0UL);
    return [] {};
}

void Null::getBlockSize(Block, Completion<unsigned int> done) {
    // A size of 0 is reported as success; a caller that divides a transfer into blocks has to
    // check for it first.
    succeed(done, 0U);
}

// The levels are dropped, and no entries arrive on logEntriesSignal afterwards.
void Null::setLogFilters(std::vector<log::Level>, Done done) {
    succeed(done);
}

LogEntriesSignal& Null::logEntriesSignal() {
    return logEntries_;
}

void Null::requestRawData(const RawDataRequestInfo&, Completion<const RawDataResponseInfo&> done) {
    succeed(done, RawDataResponseInfo());
}

void Null::requestBufferedImages(const BufferedImageRequestInfo&, Completion<bool> done) {
    // The false is the request's answer, not a failure: the error beside it is empty.
    succeed(done, false);
}

void Null::runUserFunction(UserFunction, Completion<bool> done) {
    succeed(done, false);
}

StreamedImageSignal& Null::streamedImageSignal() {
    return streamedImage_;
}

HeaderSignal& Null::headerSignal() {
    return header_;
}

ImageInfoSignal& Null::imageInfoSignal() {
    return imageInfo_;
}

ProbeInfoSignal& Null::probeInfoSignal() {
    return probeInfo_;
}

FreezeSignal& Null::freezeSignal() {
    return freeze_;
}

CineScrollSignal& Null::cineScrollSignal() {
    return cineScroll_;
}

CinePlaybackSignal& Null::cinePlaybackSignal() {
    return cinePlayback_;
}

ButtonSignal& Null::buttonSignal() {
    return button_;
}

UserFunctionSignal& Null::userFunctionSignal() {
    return userFunction_;
}

ShutdownSignal& Null::shutdownSignal() {
    return shutdown_;
}

ProbeGrabbedSignal& Null::probeGrabbedSignal() {
    return probeGrabbed_;
}

DebugMessageSignal& Null::debugMessageSignal() {
    return debugMessage_;
}

TestResultSignal& Null::testResultSignal() {
    return testResult_;
}

CalibrationSignal& Null::calibrationSignal() {
    return calibration_;
}

ConnectionLostSignal& Null::connectionLostSignal() {
    return connectionLost_;
}

// Run and stop get the same answer, and no state is kept that a later request could read back.
void Null::runStopSequence(bool, Done done) {
    succeed(done);
}

void Null::setImagingAllowed(bool, Done done) {
    succeed(done);
}

void Null::scrollCine(unsigned long, Done done) {
    succeed(done);
}

void Null::setPlayback(const cine::Playback&, Done done) {
    succeed(done);
}

// A successful ping therefore says nothing about whether a scanner is present.
void Null::ping(const std::string&, Done done) {
    succeed(done);
}

void Null::cancelShutdown(bool, Done done) {
    succeed(done);
}

void Null::optimizeWifi(connectivity::Optimization, Done done) {
    succeed(done);
}

void Null::requestSoftwareUpdate(const std::vector<unsigned char>&,
                                 Completion<comm::SwUpdateResp> done) {
    // The image is not looked at; even an empty one gets this answer.
    succeed(done, comm::SwUpdateResp::probeAlreadyHasLatest);
}

void Null::checkSoftwareVersion(const std::vector<unsigned char>&,
                                const std::vector<unsigned char>&,
                                Completion<comm::SwCheckResp> done) {
    // The two arguments are not compared, so equal ones are reported as different too. A caller
    // that checks and then updates gets "different" first and "already has latest" next.
    succeed(done, comm::SwCheckResp::different);
}

void Null::setVcaParameters(const sequence::AfeInfo&, Done done) {
    succeed(done);
}

void Null::setPowerSupply(const sequence::PowerSupplyInfo&, Done done) {
    succeed(done);
}

void Null::setInertialModule(const sequence::InertialInfo&, const inertial::Actions&, Done done) {
    succeed(done);
}

void Null::sendVibroParameter(Done done) {
    succeed(done);
}

void Null::sendShutdownParameter(Done done) {
    succeed(done);
}

void Null::requestQualityStatistics(unsigned char, unsigned char, Done done) {
    succeed(done);
}

// Only the request completes; no result follows on calibrationSignal.
void Null::calibrateImu(const inertial::CalibrationType&, Done done) {
    succeed(done);
}

void Null::runTest(const test::Run&, Completion<const test::Result&> done) {
    // The default result goes to the completion alone, not to testResultSignal, and like the
    // status it must be copied to be kept.
    succeed(done, test::Result());
}

} // namespace qov::driver
