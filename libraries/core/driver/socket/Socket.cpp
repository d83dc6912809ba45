#include "core/driver/socket/Socket.h"

#include "core/driver/socket/SocketImpl.h"
#include "core/thread/AsyncResult.h"

#include <boost/asio/post.hpp>

#include <utility>

namespace qov::driver {

namespace {

template <class... R>
using ResultOf = AsyncResult<void(const boost::optional<Error>&, R...)>;

/// The requests whose exchange is not built yet answer "Not supported" from a command
/// thread, never during the call.
template <class... R>
std::shared_ptr<ResultOf<R...>> notSupported(Socket::Impl& engine, Completion<R...> done) {
    auto result = std::make_shared<ResultOf<R...>>(std::move(done));
    boost::asio::post(engine.commandStrand,
                      [result] { result->setError(Error(ErrorType::failed, "Not supported")); });
    return result;
}

} // namespace

Socket::Socket(ThreadHook threadHook, SocketHook socketHook, SocketOptions options)
    : impl(std::make_unique<Impl>(threadHook, socketHook, std::move(options))) {}

Socket::~Socket() = default;

void Socket::setCertificatePin(std::vector<std::uint8_t> sha256, Done done) {
    impl->setCertificatePin(std::move(sha256), std::move(done));
}

void Socket::connect(std::string host, unsigned short port, long network,
                     std::chrono::milliseconds timeout, Completion<const std::string&> done) {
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

void Socket::getStatus(Completion<const StatusInfo&> done) {
    notSupported(*impl, std::move(done));
}

void Socket::getProbeInfo(Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::getImageInfo(Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::setUDPAddress(std::string address, Completion<unsigned short> done) {
    impl->setUDPAddress(std::make_shared<const std::string>(std::move(address)), 0,
                        std::make_shared<Impl::PortResult>(std::move(done)));
}

void Socket::getMulticastInfo(std::string, Completion<unsigned short> done) {
    notSupported(*impl, std::move(done));
}

void Socket::sendScripts(const std::shared_ptr<const sequence::Script>&,
                         const std::shared_ptr<const sequence::Sequences>&,
                         const std::shared_ptr<const Probe>&,
                         const std::shared_ptr<const UserControlsCalc>&,
                         const std::shared_ptr<const parameter::Map>&, Done done) {
    notSupported(*impl, std::move(done));
}

Canceller Socket::writeToZynqMemory(Block, int, const unsigned char*, unsigned long, Done done,
                                    Progress) {
    auto result = notSupported(*impl, std::move(done));
    return [result] { result->setError(cancelledError()); };
}

Canceller Socket::readFromZynqMemory(Block, int, unsigned long,
                                     Completion<const unsigned char*, unsigned long> done,
                                     Progress) {
    auto result = notSupported(*impl, std::move(done));
    return [result] { result->setError(cancelledError()); };
}

void Socket::getBlockSize(Block, Completion<unsigned int> done) {
    notSupported(*impl, std::move(done));
}

void Socket::setLogFilters(std::vector<log::Level>, Done done) {
    notSupported(*impl, std::move(done));
}

LogEntriesSignal& Socket::logEntriesSignal() {
    return impl->signals.logEntries;
}

void Socket::requestRawData(const RawDataRequestInfo&,
                            Completion<const RawDataResponseInfo&> done) {
    notSupported(*impl, std::move(done));
}

void Socket::requestBufferedImages(const BufferedImageRequestInfo&, Completion<bool> done) {
    notSupported(*impl, std::move(done));
}

void Socket::runUserFunction(UserFunction, Completion<bool> done) {
    notSupported(*impl, std::move(done));
}

StreamedImageSignal& Socket::streamedImageSignal() {
    return impl->streamedImageSignal;
}

HeaderSignal& Socket::headerSignal() {
    return impl->headerSignal;
}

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

ConnectionLostSignal& Socket::connectionLostSignal() {
    return impl->connectionLostSignal;
}

void Socket::runStopSequence(bool, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::setImagingAllowed(bool, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::scrollCine(unsigned long, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::setPlayback(const cine::Playback&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::ping(const std::string&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::cancelShutdown(bool, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::optimizeWifi(connectivity::Optimization, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::requestSoftwareUpdate(const std::vector<unsigned char>&,
                                   Completion<comm::SwUpdateResp> done) {
    notSupported(*impl, std::move(done));
}

void Socket::checkSoftwareVersion(const std::vector<unsigned char>&,
                                  const std::vector<unsigned char>&,
                                  Completion<comm::SwCheckResp> done) {
    notSupported(*impl, std::move(done));
}

void Socket::setVcaParameters(const sequence::AfeInfo&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::setPowerSupply(const sequence::PowerSupplyInfo&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::setInertialModule(const sequence::InertialInfo&, const inertial::Actions&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::sendVibroParameter(Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::sendShutdownParameter(Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::requestQualityStatistics(unsigned char, unsigned char, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::calibrateImu(const inertial::CalibrationType&, Done done) {
    notSupported(*impl, std::move(done));
}

void Socket::runTest(const test::Run&, Completion<const test::Result&> done) {
    notSupported(*impl, std::move(done));
}

} // namespace qov::driver
