#pragma once

// A driver for facade tests: records each request by name and answers it at once, holds
// it until the test answers it, or drops its completion uncalled. Signals are the null
// driver's; tests emit them directly.

#include "core/driver/Null.h"

#include <boost/optional/optional.hpp>

#include <atomic>
#include <memory>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qov::test {

class FakeDriver : public driver::Null {
public:
    /// `raise`: the request throws std::runtime_error "<name> failed" instead of answering.
    enum class Reply { now, hold, drop, raise };

    /// How later requests of that name are answered (at once unless said otherwise).
    void setReply(const std::string& request, Reply reply);
    /// The error that later requests of that name answer with (none: success).
    void setError(const std::string& request, boost::optional<driver::Error> error);

    /// The names of the requests made so far, in order.
    std::vector<std::string> requests() const;
    std::size_t held(const std::string& request) const;
    /// Answers the oldest held request of that name; false when none is held. Any thread.
    bool answer(const std::string& request);

    // What the requests answer and what they were given. Set before the requests.
    std::string localAddress = "127.0.0.1";
    unsigned short streamPort = 0;
    comm::SwCheckResp softwareCheck = comm::SwCheckResp::matches;
    bool userFunctionDone = true;
    RawDataResponseInfo rawResponse;
    /// What a memory read answers; the pointer is null when it is empty.
    std::vector<unsigned char> memory;
    /// Whether the read's canceller answers the read itself (with the cancel error).
    bool cancelAnswers = true;
    /// Calls of read cancellers; shared, as cancellers may outlive the driver.
    std::shared_ptr<std::atomic<int>> cancels = std::make_shared<std::atomic<int>>(0);
    std::string connectedHost;
    unsigned long readSize = 0;
    std::vector<unsigned char> firstDigest;
    /// What the block-size request answers (the memory's size unless set).
    boost::optional<unsigned int> blockSize;
    std::atomic<bool> shutdownCancelled{false};

    /// The stream addresses named so far, in order.
    std::vector<std::string> udpAddresses() const;
    /// The run flags of the sequencer requests, in order.
    std::vector<bool> sequencerRuns() const;
    /// A memory write: its block, offset and the bytes read from the caller's pointer when
    /// the write is answered (as a real driver reads while it sends).
    struct Write {
        driver::Block block;
        int offset;
        std::vector<unsigned char> bytes;
    };
    std::vector<Write> writes() const;
    /// The blocks of the memory reads and size requests, in order.
    std::vector<driver::Block> blocksAsked() const;
    /// Calls of write cancellers.
    std::shared_ptr<std::atomic<int>> writeCancels = std::make_shared<std::atomic<int>>(0);

    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout,
                 driver::Completion<const std::string&> done) override;
    void disconnect(driver::Done done) override;
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, driver::Done done) override;
    void getMulticastInfo(std::string localAddress,
                          driver::Completion<unsigned short> done) override;
    void getProbeInfo(driver::Done done) override;
    void getImageInfo(driver::Done done) override;
    void setLogFilters(std::vector<log::Level> levels, driver::Done done) override;
    void requestRawData(const RawDataRequestInfo& request,
                        driver::Completion<const RawDataResponseInfo&> done) override;
    void runUserFunction(driver::UserFunction function, driver::Completion<bool> done) override;
    void checkSoftwareVersion(const std::vector<unsigned char>& first,
                              const std::vector<unsigned char>& second,
                              driver::Completion<comm::SwCheckResp> done) override;
    driver::Canceller
    readFromZynqMemory(driver::Block block, int offset, unsigned long size,
                       driver::Completion<const unsigned char*, unsigned long> done,
                       driver::Progress progress) override;
    void ping(const std::string& text, driver::Done done) override;
    void setUDPAddress(std::string address, driver::Completion<unsigned short> done) override;
    void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                     const std::shared_ptr<const sequence::Sequences>& sequences,
                     const std::shared_ptr<const Probe>& probe,
                     const std::shared_ptr<const UserControlsCalc>& userControls,
                     const std::shared_ptr<const parameter::Map>& parameters,
                     driver::Done done) override;
    driver::Canceller writeToZynqMemory(driver::Block block, int offset, const unsigned char* data,
                                        unsigned long size, driver::Done done,
                                        driver::Progress progress) override;
    void getBlockSize(driver::Block block, driver::Completion<unsigned int> done) override;
    void runStopSequence(bool run, driver::Done done) override;
    void cancelShutdown(bool cancel, driver::Done done) override;
    void getStatus(driver::Completion<const StatusInfo&> done) override;

private:
    /// Records the request and answers, keeps or drops `answer`.
    void respond(const std::string& request, std::function<void()> answer);
    boost::optional<driver::Error> errorFor(const std::string& request) const;

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, boost::optional<driver::Error>> errors_;
    std::map<std::string, std::deque<std::function<void()>>> held_;
    std::vector<std::string> udpAddresses_;
    std::vector<bool> sequencerRuns_;
    std::vector<Write> writes_;
    std::vector<driver::Block> blocksAsked_;
};

} // namespace qov::test
