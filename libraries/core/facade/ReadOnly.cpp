/*
 * Forwards a listener's requests to the driver and lets each complete once, through a shared
 * Result that the driver's answer, a deadline or a canceller may settle first. The public methods
 * are thin: they wrap the caller's completion, with or without a deadline, and call the driver at
 * once. Connect, disconnect and the raw data read have more logic, which sits in Impl. Connect and
 * disconnect share a count of attempts, so that an old connect's time-out cannot close a newer
 * session.
 */
#include "core/facade/ReadOnly.h"

#include "core/driver/CallDriverFunction.h"
#include "core/facade/detail/ConnectAttempts.h"
#include "core/facade/detail/ConnectDeadline.h"
#include "core/facade/detail/Deadlines.h"
#include "core/facade/detail/DriverCalls.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

namespace qov {

namespace {

using facade::longestTimeout;
using facade::Result;

} // namespace

// Holds all the state behind one pointer. Pending connects capture its address, so it is neither
// copied nor moved; moving the facade only hands the pointer over.
class ReadOnly::Impl {
public:
    // Clamps the limit before bounded() adds it to the clock: a negative limit becomes zero, so a
    // request's deadline is already due when it is set, and one above longestTimeout is cut to
    // that value.
    Impl(driver::DriverPtr driver, FrameSize frameSize, std::chrono::nanoseconds requestLimit)
        : requestLimit(std::clamp<std::chrono::nanoseconds>(
              requestLimit, std::chrono::nanoseconds(0), longestTimeout)),
          wrapper(std::move(driver), frameSize) {}

    // The body runs before any member is destroyed, so the attempts are stopped while the driver
    // that their let-go step calls still exists. The members then go in reverse order: deadlines,
    // wrapper, connects.
    ~Impl() { connects.stop(); }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    driver::IDriver& driver() const noexcept { return wrapper.driver(); }

    /// The result of a request the scanner answers: it completes with the time-out error
    /// when the answer has not come within the request limit. A scanner that stays
    /// connected and never answers (or answers under another id) would hold it for ever.
    template <class... Values>
    std::shared_ptr<Result<Values...>> bounded(driver::Completion<Values...> done) {
        auto result = std::make_shared<Result<Values...>>(std::move(done));
        // The limit counts from here, before the driver is called: with the default of 10 seconds,
        // a request made at second 3 expires at second 13. The deadline shares ownership of the
        // result and is not withdrawn here when the answer comes first, so it relies on the result
        // completing only once.
        deadlines.at(
            facade::Deadlines::Clock::now() + requestLimit,
            [result, limit = requestLimit] { result->setError(facade::waitTimeoutError(limit)); });
        return result;
    }

    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, driver::Completion<unsigned short> done);
    void disconnect(driver::Done done);
    driver::Canceller readRawData(unsigned long size,
                                  std::shared_ptr<Result<const RawBytes&>> result,
                                  driver::Progress progress);

    const std::chrono::nanoseconds requestLimit;
    // Declared before the wrapper and the deadlines, and so destroyed after both, because a
    // connect's time-out step goes through it.
    facade::ConnectAttempts connects;
    driver::Wrapper wrapper;
    /// Declared last so that no time-out fires once the driver is being destroyed.
    mutable facade::Deadlines deadlines;
};

void ReadOnly::Impl::connect(std::string host, unsigned short port, long network,
                             std::chrono::milliseconds timeout,
                             driver::Completion<unsigned short> done) {
    // Taken before the driver is called, so that this connect counts as the newest from the start.
    // If connect A times out after connect B has begun, A's number is no longer the newest and B's
    // session stays open.
    const std::uint64_t attempt = connects.begin();
    // A connect that times out lets its session go before its caller hears of it, so that
    // the scanner's silence after it is no loss and a connect made from its completion
    // starts clean.
    auto result = facade::letGoWhenTimedOut(
        [this, attempt] {
            connects.letGoIfNewest(attempt, [this] {
                // Nobody waits for this disconnect, so its outcome is dropped; the caller gets the
                // time-out error instead.
                driver().disconnect([](const boost::optional<driver::Error>&) {});
            });
        },
        std::move(done));
    // The deadline is set before the driver starts, so one time-out covers both the connection and
    // the stream request that follows it.
    facade::boundConnect(deadlines, timeout, result);
    driver::IDriver& driver = this->driver();
    driver.connect(std::move(host), port, network, timeout,
                   [&driver, result](const boost::optional<driver::Error>& error,
                                     const std::string& localAddress) {
                       if (error) {
                           result->setError(error);
                       } else if (!result->isDone()) {
                           // The second half of the connect: the local address just learned goes
                           // to the driver, and the answer to this call completes the caller's
                           // result. It is skipped when the result is already done, so a connect
                           // that has timed out asks for no stream.
                           driver::callDriverFunction(
                               driver, result, &driver::IDriver::getMulticastInfo, localAddress);
                       }
                   });
}

void ReadOnly::Impl::disconnect(driver::Done done) {
    // Must come before the driver call: it makes a pending connect outdated. With a connect
    // limited to 5 seconds and a disconnect at second 2, the time-out at second 5 sends no second
    // disconnect.
    connects.supersede();
    driver::callDriverFunction(driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::disconnect);
}

// The handler and the returned canceller share one result, so whichever acts first decides what
// the caller hears. No deadline is set, since a long transfer can be ended through the canceller.
driver::Canceller ReadOnly::Impl::readRawData(unsigned long size,
                                              std::shared_ptr<Result<const RawBytes&>> result,
                                              driver::Progress progress) {
    auto handler = [result](const boost::optional<driver::Error>& error, const unsigned char* data,
                            unsigned long length) {
        if (result->isDone()) {
            return; // cancelled: late bytes are neither copied nor delivered
        }
        if (error) {
            result->setError(error);
            return;
        }
        if (!data || length == 0) {
            result->setError(driver::Error(driver::ErrorType::exception, "Missing data"));
            return;
        }
        RawBytes bytes;
        try {
            // Copies the bytes so that the caller's shared pointer owns them, whatever the driver
            // does with its buffer afterwards. The length delivered counts, not the size asked
            // for: 4096 requested and 1024 delivered give a vector of 1024.
            bytes = std::make_shared<const std::vector<unsigned char>>(data, data + length);
        } catch (const std::exception& failure) {
            // Never let an exception out onto the driver's thread.
            result->setError(driver::Error(driver::ErrorType::exception, failure.what()));
            return;
        }
        (*result)(boost::none, bytes);
    };
    const driver::Canceller cancel = driver().readFromZynqMemory(
        driver::Block::rawData, 0, size, std::move(handler), std::move(progress));
    // Joins the driver's own cancel with the result, so that cancelling also completes the
    // caller's request.
    return facade::buildDualCancel(cancel, std::move(result));
}

ReadOnly::ReadOnly(driver::DriverPtr driver, FrameSize frameSize,
                   std::chrono::nanoseconds requestLimit)
    : impl_(std::make_unique<Impl>(std::move(driver), frameSize, requestLimit)) {}

// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
// The move assignment below likewise destroys the Impl that the destination held before.
ReadOnly::~ReadOnly() = default;
ReadOnly::ReadOnly(ReadOnly&& other) noexcept = default;
ReadOnly& ReadOnly::operator=(ReadOnly&& other) noexcept = default;

// Can be const because constness of the unique_ptr does not reach the Impl it points to; the call
// still starts a new attempt and changes the connection.
void ReadOnly::connect(std::string host, unsigned short port, long network,
                       std::chrono::milliseconds timeout,
                       driver::Completion<unsigned short> done) const {
    impl_->connect(std::move(host), port, network, timeout, std::move(done));
}

void ReadOnly::disconnect(driver::Done done) {
    impl_->disconnect(std::move(done));
}

// Uses a plain result without a deadline, unlike the requests below that go through bounded().
void ReadOnly::setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                             std::string passPhrase, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setPrivateKey, std::move(privateKeyPath),
                               std::move(certificatePath), std::move(passPhrase));
}

void ReadOnly::checkSoftwareVersion(std::vector<unsigned char> first,
                                    const std::vector<unsigned char>& second,
                                    driver::Completion<comm::SwCheckResp> done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::checkSoftwareVersion, first, second);
}

void ReadOnly::setLogFilters(std::vector<log::Level> levels, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::setLogFilters, std::move(levels));
}

void ReadOnly::getProbeInfo(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::getProbeInfo);
}

void ReadOnly::getImageInfo(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::getImageInfo);
}

void ReadOnly::requestRawData(const RawDataRequestInfo& request,
                              driver::Completion<const RawDataResponseInfo&> done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::requestRawData, request);
}

void ReadOnly::runUserFunction(driver::UserFunction function, driver::Completion<bool> done) {
    driver::callDriverFunction(impl_->driver(), impl_->bounded(std::move(done)),
                               &driver::IDriver::runUserFunction, function);
}

driver::Canceller ReadOnly::readRawData(unsigned long size,
                                        driver::Completion<const RawBytes&> done,
                                        driver::Progress progress) {
    return impl_->readRawData(size, std::make_shared<Result<const RawBytes&>>(std::move(done)),
                              std::move(progress));
}

// This signal and the next two come from the wrapper, the others straight from the driver. The
// references stay valid when the facade is moved, but not once its Impl is destroyed.
driver::Wrapper::ImageSignal& ReadOnly::imageSignal() {
    return impl_->wrapper.imageSignal();
}
driver::Wrapper::InfoMapSignal& ReadOnly::infoMapSignal() {
    return impl_->wrapper.infoMapSignal();
}
driver::Wrapper::StreamListSignal& ReadOnly::streamListSignal() {
    return impl_->wrapper.streamListSignal();
}
driver::StreamedImageSignal& ReadOnly::streamedImageSignal() {
    return impl_->driver().streamedImageSignal();
}
driver::HeaderSignal& ReadOnly::headerSignal() {
    return impl_->driver().headerSignal();
}
driver::ProbeInfoSignal& ReadOnly::probeInfoSignal() {
    return impl_->driver().probeInfoSignal();
}
driver::FreezeSignal& ReadOnly::freezeSignal() {
    return impl_->driver().freezeSignal();
}
driver::CineScrollSignal& ReadOnly::cineScrollSignal() {
    return impl_->driver().cineScrollSignal();
}
driver::CinePlaybackSignal& ReadOnly::cinePlaybackSignal() {
    return impl_->driver().cinePlaybackSignal();
}
driver::ButtonSignal& ReadOnly::buttonSignal() {
    return impl_->driver().buttonSignal();
}
driver::UserFunctionSignal& ReadOnly::userFunctionSignal() {
    return impl_->driver().userFunctionSignal();
}
driver::ShutdownSignal& ReadOnly::shutdownSignal() {
    return impl_->driver().shutdownSignal();
}
driver::ProbeGrabbedSignal& ReadOnly::probeGrabbedSignal() {
    return impl_->driver().probeGrabbedSignal();
}
driver::DebugMessageSignal& ReadOnly::debugMessageSignal() {
    return impl_->driver().debugMessageSignal();
}
driver::TestResultSignal& ReadOnly::testResultSignal() {
    return impl_->driver().testResultSignal();
}
driver::CalibrationSignal& ReadOnly::calibrationSignal() {
    return impl_->driver().calibrationSignal();
}
driver::ConnectionLostSignal& ReadOnly::connectionLostSignal() {
    return impl_->driver().connectionLostSignal();
}
driver::LogEntriesSignal& ReadOnly::logEntriesSignal() {
    return impl_->driver().logEntriesSignal();
}

} // namespace qov
