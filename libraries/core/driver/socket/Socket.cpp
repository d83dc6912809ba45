/*
 * Turns driver requests into work for the engine held in impl and returns without waiting for the
 * scanner. Connecting, disconnecting, credentials, the certificate pin and the image stream go to
 * methods of the engine itself; the other requests go to free functions, which get the engine by
 * reference. Completions are moved along and answered later on a command thread. The signal
 * accessors do no work: they hand out references to signals the engine owns, so those references
 * end with this object.
 */
#include "core/driver/socket/Socket.h"

#include "core/driver/socket/MemoryTransfer.h"
#include "core/driver/socket/Requests.h"
#include "core/driver/socket/SocketImpl.h"

#include <utility>

namespace qov::driver {

// The engine's threads are running before this constructor returns. If one cannot be started, the
// exception passes through and no Socket exists.
Socket::Socket(ThreadHook threadHook, SocketHook socketHook, SocketOptions options)
    : impl(std::make_unique<Impl>(threadHook, socketHook, std::move(options))) {}

// Defined here, where Impl is a complete type; the unique_ptr could not delete it from the header
// alone. Deleting the engine joins its threads, so a Socket must not be destroyed from a
// completion or slot running on one of them: a thread cannot join itself.
Socket::~Socket() = default;

void Socket::setCertificatePin(std::vector<std::uint8_t> sha256, Done done) {
    impl->setCertificatePin(std::move(sha256), std::move(done));
}

void Socket::connect(std::string host, unsigned short port, long network,
                     std::chrono::milliseconds timeout, Completion<const std::string&> done) {
    // The host moves into a shared constant string, so that the steps of an attempt can go on
    // using one copy after this call has returned.
    impl->connect(std::make_shared<const std::string>(std::move(host)), port, network, timeout,
                  std::move(done));
}

void Socket::disconnect(Done done) {
    impl->disconnect(std::move(done));
}

void Socket::setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                           std::string passPhrase, Done done) {
    impl->setPrivateKey(std::move(privateKeyPath), std::move(certificatePath),
                        std::move(passPhrase), std::move(done));
}

// This is the pattern of the requests functions: they borrow the engine and take over the
// completion. A job may keep the borrowed reference, because the engine joins its command thread
// before its members are destroyed.
void Socket::getStatus(Completion<const StatusInfo&> done) {
    requests::getStatus(*impl, std::move(done));
}

void Socket::getProbeInfo(Done done) {
    requests::getProbeInfo(*impl, std::move(done));
}

void Socket::getImageInfo(Done done) {
    requests::getImageInfo(*impl, std::move(done));
}

void Socket::setUDPAddress(std::string address, Completion<unsigned short> done) {
    // Port 0 lets the system choose a free port; if it binds 50123, that is the number the caller
    // gets. The engine would accept a null result, but here somebody waits for the answer, so one
    // is made for each call. The answer mode is left at its default, streamIp, so the scanner is
    // told where to stream before the caller is answered.
    impl->setUDPAddress(std::make_shared<const std::string>(std::move(address)), 0,
                        std::make_shared<Impl::PortResult>(std::move(done)));
}

void Socket::getMulticastInfo(std::string localAddress, Completion<unsigned short> done) {
    requests::getMulticastInfo(*impl, std::move(localAddress), std::move(done));
}

void Socket::sendScripts(const std::shared_ptr<const sequence::Script>& script,
                         const std::shared_ptr<const sequence::Sequences>& sequences,
                         const std::shared_ptr<const Probe>& probe,
                         const std::shared_ptr<const UserControlsCalc>& userControls,
                         const std::shared_ptr<const parameter::Map>& parameters, Done done) {
    // The shared pointers to constant data let a job hold on to the scripts and tables after this
    // call without deep copies, so the caller must not change them through another pointer while
    // the request is under way.
    requests::sendScripts(*impl, script, sequences, probe, userControls, parameters,
                          std::move(done));
}

Canceller Socket::writeToZynqMemory(Block block, int offset, const unsigned char* data,
                                    unsigned long size, Done done, Progress progress) {
    // The data pointer is passed on as it came; no copy is made at this level. The Canceller comes
    // back at once, while completion and progress report later.
    return writeMemory(*impl, block, offset, data, size, std::move(done), std::move(progress));
}

Canceller Socket::readFromZynqMemory(Block block, int offset, unsigned long size,
                                     Completion<const unsigned char*, unsigned long> done,
                                     Progress progress) {
    return readMemory(*impl, block, offset, size, std::move(done), std::move(progress));
}

void Socket::getBlockSize(Block block, Completion<unsigned int> done) {
    requests::getBlockSize(*impl, block, std::move(done));
}

void Socket::setLogFilters(std::vector<log::Level> levels, Done done) {
    requests::setLogFilters(*impl, std::move(levels), std::move(done));
}

LogEntriesSignal& Socket::logEntriesSignal() {
    return impl->signals.logEntries;
}

void Socket::requestRawData(const RawDataRequestInfo& request,
                            Completion<const RawDataResponseInfo&> done) {
    requests::requestRawData(*impl, request, std::move(done));
}

void Socket::requestBufferedImages(const BufferedImageRequestInfo& request, Completion<bool> done) {
    requests::requestBufferedImages(*impl, request, std::move(done));
}

void Socket::runUserFunction(UserFunction function, Completion<bool> done) {
    requests::runUserFunction(*impl, function, std::move(done));
}

// This signal and the header signal sit on the engine itself, apart from its signals struct, and
// are emitted on the stream thread. A slot that touches state of another thread has to
// synchronise.
StreamedImageSignal& Socket::streamedImageSignal() {
    return impl->streamedImageSignal;
}

HeaderSignal& Socket::headerSignal() {
    return impl->headerSignal;
}

// From here to calibrationSignal the accessors return members of impl->signals, the struct whose
// address the engine gives its message router. A new signal for something the scanner sends
// unasked belongs in that struct, where the handlers can reach it.
ImageInfoSignal& Socket::imageInfoSignal() {
    return impl->signals.imageInfo;
}

ProbeInfoSignal& Socket::probeInfoSignal() {
    return impl->signals.probeInfo;
}

FreezeSignal& Socket::freezeSignal() {
    return impl->signals.freeze;
}

CineScrollSignal& Socket::cineScrollSignal() {
    return impl->signals.cineScroll;
}

CinePlaybackSignal& Socket::cinePlaybackSignal() {
    return impl->signals.cinePlayback;
}

ButtonSignal& Socket::buttonSignal() {
    return impl->signals.button;
}

UserFunctionSignal& Socket::userFunctionSignal() {
    return impl->signals.userFunction;
}

ShutdownSignal& Socket::shutdownSignal() {
    return impl->signals.shutdown;
}

ProbeGrabbedSignal& Socket::probeGrabbedSignal() {
    return impl->signals.probeGrabbed;
}

DebugMessageSignal& Socket::debugMessageSignal() {
    return impl->signals.debugMessage;
}

TestResultSignal& Socket::testResultSignal() {
    return impl->signals.testResult;
}

CalibrationSignal& Socket::calibrationSignal() {
    return impl->signals.calibration;
}

// Carries no arguments, so a slot learns that the connection is gone but not why.
ConnectionLostSignal& Socket::connectionLostSignal() {
    return impl->connectionLostSignal;
}

void Socket::runStopSequence(bool run, Done done) {
    requests::runStopSequence(*impl, run, std::move(done));
}

void Socket::setImagingAllowed(bool allowed, Done done) {
    requests::setImagingAllowed(*impl, allowed, std::move(done));
}

void Socket::scrollCine(unsigned long position, Done done) {
    requests::scrollCine(*impl, position, std::move(done));
}

void Socket::setPlayback(const cine::Playback& playback, Done done) {
    requests::setPlayback(*impl, playback, std::move(done));
}

// The text is a reference that is sure to hold only during this call, while the answer comes after
// it. What the job needs later must be taken from it before requests::ping returns; the same goes
// for the other requests that take references, such as the update images and the parameter
// structs.
void Socket::ping(const std::string& text, Done done) {
    requests::ping(*impl, text, std::move(done));
}

void Socket::cancelShutdown(bool cancel, Done done) {
    requests::cancelShutdown(*impl, cancel, std::move(done));
}

void Socket::optimizeWifi(connectivity::Optimization optimization, Done done) {
    requests::optimizeWifi(*impl, optimization, std::move(done));
}

void Socket::requestSoftwareUpdate(const std::vector<unsigned char>& image,
                                   Completion<comm::SwUpdateResp> done) {
    requests::requestSoftwareUpdate(*impl, image, std::move(done));
}

void Socket::checkSoftwareVersion(const std::vector<unsigned char>& first,
                                  const std::vector<unsigned char>& second,
                                  Completion<comm::SwCheckResp> done) {
    requests::checkSoftwareVersion(*impl, first, second, std::move(done));
}

void Socket::setVcaParameters(const sequence::AfeInfo& afe, Done done) {
    requests::setVcaParameters(*impl, afe, std::move(done));
}

void Socket::setPowerSupply(const sequence::PowerSupplyInfo& powerSupply, Done done) {
    requests::setPowerSupply(*impl, powerSupply, std::move(done));
}

void Socket::setInertialModule(const sequence::InertialInfo& inertial,
                               const inertial::Actions& actions, Done done) {
    requests::setInertialModule(*impl, inertial, actions, std::move(done));
}

void Socket::sendVibroParameter(Done done) {
    requests::sendVibroParameter(*impl, std::move(done));
}

void Socket::sendShutdownParameter(Done done) {
    requests::sendShutdownParameter(*impl, std::move(done));
}

void Socket::requestQualityStatistics(unsigned char first, unsigned char second, Done done) {
    requests::requestQualityStatistics(*impl, first, second, std::move(done));
}

void Socket::calibrateImu(const inertial::CalibrationType& type, Done done) {
    requests::calibrateImu(*impl, type, std::move(done));
}

void Socket::runTest(const test::Run& run, Completion<const test::Result&> done) {
    requests::runTest(*impl, run, std::move(done));
}

} // namespace qov::driver
