/*
 * Implements a scripted driver whose requests share one path. A method notes what tests want to
 * inspect, packs its completion with copies of the error and value to give, and hands that closure
 * to respond(), which logs the name and then runs, keeps or drops the closure, or throws instead.
 * Held closures queue per name until answer() runs the oldest. One mutex guards scripts, queues
 * and logs, and it is released before a completion runs, so a completion may call the driver
 * again. The public settings are read without it, so they are set before the request.
 */
#include "FakeDriver.h"

#include <stdexcept>
#include <utility>

namespace qov::test {

void FakeDriver::setReply(const std::string& request, Reply reply) {
    const std::lock_guard<std::mutex> lock(mutex_);
    replies_[request] = reply;
}

void FakeDriver::setError(const std::string& request, boost::optional<driver::Error> error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    errors_[request] = std::move(error);
}

std::vector<std::string> FakeDriver::requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Gives 0 both for a name that was never held and for one whose queue has been emptied. Tests poll
// it from a second thread to learn that a request has arrived.
std::size_t FakeDriver::held(const std::string& request) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(request);
    return found == held_.end() ? 0 : found->second.size();
}

bool FakeDriver::answer(const std::string& request) {
    std::function<void()> answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A name that was never held gets an empty queue here, which the next check reports as
        // false.
        auto& queue = held_[request];
        if (queue.empty()) {
            return false;
        }
        answer = std::move(queue.front());
        queue.pop_front();
    }
    // Runs outside the lock, because the completion may make another request or call held(), and
    // the mutex can't be locked twice by one thread.
    answer();
    return true;
}

// The requests call this in the capture list of their answer, so the error is fixed when the
// request is made: a setError() while the answer is held changes only later requests. It takes the
// lock itself and must not be called with the lock held. A missing entry and a stored none both
// mean success.
boost::optional<driver::Error> FakeDriver::errorFor(const std::string& request) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = errors_.find(request);
    return found == errors_.end() ? boost::none : found->second;
}

// A name without a script is answered at once. A dropped answer passes both checks at the end and
// is destroyed unrun when this returns, together with the completion it owns.
void FakeDriver::respond(const std::string& request, std::function<void()> answer) {
    Reply reply = Reply::now;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the reply is chosen, so held, dropped and raising requests appear in
        // requests() too.
        requests_.push_back(request);
        const auto found = replies_.find(request);
        if (found != replies_.end()) {
            reply = found->second;
        }
        if (reply == Reply::hold) {
            // Stored under the lock, so a thread that sees held() rise can take the answer
            // straight away.
            held_[request].push_back(std::move(answer));
            return;
        }
    }
    if (reply == Reply::raise) {
        // Leaves through the request method to its caller; the completion is not called.
        throw std::runtime_error(request + " failed");
    }
    if (reply == Reply::now) {
        answer();
    }
}

void FakeDriver::connect(std::string host, unsigned short, long, std::chrono::milliseconds,
                         driver::Completion<const std::string&> done) {
    connectedHost = std::move(host);
    // An error comes with an empty address, whereas getMulticastInfo passes its port even along
    // with an error. The address is a temporary that lives only until done returns.
    respond("connect", [done = std::move(done), error = errorFor("connect"),
                        address = localAddress] { done(error, error ? std::string() : address); });
}

void FakeDriver::disconnect(driver::Done done) {
    respond("disconnect",
            [done = std::move(done), error = errorFor("disconnect")] { done(error); });
}

void FakeDriver::setPrivateKey(std::string, std::string, std::string, driver::Done done) {
    respond("setPrivateKey",
            [done = std::move(done), error = errorFor("setPrivateKey")] { done(error); });
}

void FakeDriver::getMulticastInfo(std::string, driver::Completion<unsigned short> done) {
    respond("getMulticastInfo", [done = std::move(done), error = errorFor("getMulticastInfo"),
                                 port = streamPort] { done(error, port); });
}

void FakeDriver::getProbeInfo(driver::Done done) {
    respond("getProbeInfo",
            [done = std::move(done), error = errorFor("getProbeInfo")] { done(error); });
}

void FakeDriver::getImageInfo(driver::Done done) {
    respond("getImageInfo",
            [done = std::move(done), error = errorFor("getImageInfo")] { done(error); });
}

void FakeDriver::setLogFilters(std::vector<log::Level>, driver::Done done) {
    respond("setLogFilters",
            [done = std::move(done), error = errorFor("setLogFilters")] { done(error); });
}

void FakeDriver::requestRawData(const RawDataRequestInfo&,
                                driver::Completion<const RawDataResponseInfo&> done) {
    respond("requestRawData", [done = std::move(done), error = errorFor("requestRawData"),
                               response = rawResponse] { done(error, response); });
}

void FakeDriver::runUserFunction(driver::UserFunction, driver::Completion<bool> done) {
    respond("runUserFunction", [done = std::move(done), error = errorFor("runUserFunction"),
                                value = userFunctionDone] { done(error, value); });
}

void FakeDriver::checkSoftwareVersion(const std::vector<unsigned char>& first,
                                      const std::vector<unsigned char>&,
                                      driver::Completion<comm::SwCheckResp> done) {
    firstDigest = first;
    respond("checkSoftwareVersion",
            [done = std::move(done), error = errorFor("checkSoftwareVersion"),
             value = softwareCheck] { done(error, value); });
}

driver::Canceller
FakeDriver::readFromZynqMemory(driver::Block block, int, unsigned long size,
                               driver::Completion<const unsigned char*, unsigned long> done,
                               driver::Progress) {
    readSize = size;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        blocksAsked_.push_back(block);
    }
    // Built before the answer below moves done away, and therefore holds its own copy. A read can
    // thus complete twice, once from the canceller and once from a held answer, and the caller has
    // to cope with that. It captures no pointer to the driver, only the shared counter and the
    // flag as it was at the request.
    driver::Canceller cancel = [cancels = cancels, done, answers = cancelAnswers] {
        ++*cancels;
        if (answers) {
            done(driver::cancelledError(), nullptr, 0);
        }
    };
    respond("readFromZynqMemory",
            [done = std::move(done), error = errorFor("readFromZynqMemory"), bytes = memory] {
                // The pointer leads into the closure's own copy of the memory, which is destroyed
                // with the closure, so the receiver has to copy the bytes before it returns.
                done(error, bytes.empty() ? nullptr : bytes.data(), bytes.size());
            });
    return cancel;
}

void FakeDriver::ping(const std::string&, driver::Done done) {
    respond("ping", [done = std::move(done), error = errorFor("ping")] { done(error); });
}

std::vector<std::string> FakeDriver::udpAddresses() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return udpAddresses_;
}

std::vector<bool> FakeDriver::sequencerRuns() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sequencerRuns_;
}

std::vector<FakeDriver::Write> FakeDriver::writes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::vector<driver::Block> FakeDriver::blocksAsked() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return blocksAsked_;
}

void FakeDriver::setUDPAddress(std::string address, driver::Completion<unsigned short> done) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        udpAddresses_.push_back(std::move(address));
    }
    respond("setUDPAddress", [done = std::move(done), error = errorFor("setUDPAddress"),
                              port = streamPort] { done(error, port); });
}

void FakeDriver::sendScripts(const std::shared_ptr<const sequence::Script>&,
                             const std::shared_ptr<const sequence::Sequences>&,
                             const std::shared_ptr<const Probe>&,
                             const std::shared_ptr<const UserControlsCalc>&,
                             const std::shared_ptr<const parameter::Map>&, driver::Done done) {
    respond("sendScripts",
            [done = std::move(done), error = errorFor("sendScripts")] { done(error); });
}

driver::Canceller FakeDriver::writeToZynqMemory(driver::Block block, int offset,
                                                const unsigned char* data, unsigned long size,
                                                driver::Done done, driver::Progress progress) {
    // Only the answer owns the completion, so a dropped answer drops it whatever the
    // caller does with the canceller.
    auto owned = std::make_shared<driver::Done>(std::move(done));
    // Once the answer has run and been destroyed the weak pointer is empty, so a later cancel is
    // counted but completes nothing.
    driver::Canceller cancel = [cancels = writeCancels, weak = std::weak_ptr<driver::Done>(owned),
                                answers = cancelAnswers] {
        ++*cancels;
        if (const auto done = weak.lock(); done && answers) {
            (*done)(driver::cancelledError());
        }
    };
    respond("writeToZynqMemory", [this, done = std::move(owned),
                                  error = errorFor("writeToZynqMemory"), block, offset, data, size,
                                  progress = std::move(progress)] {
        {
            // Locking again here works because respond() and answer() run the closure after
            // releasing the mutex. For a held write the copy is made only now, so the caller has
            // to keep its buffer alive until the answer.
            const std::lock_guard<std::mutex> lock(mutex_);
            writes_.push_back(Write{block, offset, std::vector<unsigned char>(data, data + size)});
        }
        // Progress reaches 100 before the completion, also when the write answers with an error.
        if (progress) {
            progress(100);
        }
        (*done)(error);
    });
    return cancel;
}

void FakeDriver::getBlockSize(driver::Block block, driver::Completion<unsigned int> done) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        blocksAsked_.push_back(block);
    }
    // Tests whether a size was set, not whether it is non-zero: 4 bytes of memory give 4, but a
    // blockSize set to 0 gives 0.
    const unsigned int size = blockSize ? *blockSize : static_cast<unsigned int>(memory.size());
    respond("getBlockSize", [done = std::move(done), error = errorFor("getBlockSize"), size] {
        done(error, size);
    });
}

void FakeDriver::runStopSequence(bool run, driver::Done done) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        sequencerRuns_.push_back(run);
    }
    respond("runStopSequence",
            [done = std::move(done), error = errorFor("runStopSequence")] { done(error); });
}

void FakeDriver::cancelShutdown(bool cancel, driver::Done done) {
    shutdownCancelled = cancel;
    respond("cancelShutdown",
            [done = std::move(done), error = errorFor("cancelShutdown")] { done(error); });
}

// The status can't be scripted: an answer carries a battery level of 57 and leaves the other
// fields as StatusInfo creates them.
void FakeDriver::getStatus(driver::Completion<const StatusInfo&> done) {
    StatusInfo status;
    status.batteryPercent = 57;
    respond("getStatus", [done = std::move(done), error = errorFor("getStatus"), status] {
        done(error, status);
    });
}

} // namespace qov::test
