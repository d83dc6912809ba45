// The command exchange through the driver interface, as a host uses it: connect, stream
// address, software check, descriptions; and what the driver's destruction leaves behind.

#include "core/driver/socket/Socket.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/testsupport/WaitUntil.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"

#include <boost/scope_exit.hpp>
#include <gtest/gtest.h>

#include <atomic>

namespace qov::driver {
namespace {

using comm::Command;
using peer::Bytes;
using peer::ScannerModel;

// Serves both as the peer's answer and as the expected value, so the closing comparison covers the
// trip over the wire. Each call builds a new probe, so equality there is by value and not by
// identity.
Probe exchangeProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    p.capabilities = {192, 64, 64, 2, 60.0, 40.0, HardwareVersion::v1};
    p.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return p;
}

// A driver and the peer it talks to, through the public interface only. Members are destroyed in
// reverse order: the driver goes first, while the peer and the model whose script the peer runs
// still exist.
class HostRoad : public ::testing::Test {
protected:
    // The peer pins the certificate from the same process-wide credentials that connect() hands to
    // the driver. The script is in place before the driver exists, so no request can reach a peer
    // without one.
    HostRoad() : peer(test::LoopbackScanner::peerOptions()) {
        peer.setScript(model.script());
        driver = std::make_unique<Socket>(
            +[] {}, +[](long, comm::TCPSession&) {});
    }

    // Sets the key, waits for that to complete, then connects, and returns the local address that
    // getMulticastInfo takes. The callbacks write to promises on this stack frame, so each one is
    // awaited before the function returns.
    std::string connect() {
        const auto& c = test::Credentials::get();
        std::promise<boost::optional<Error>> keyed;
        driver->setPrivateKey(c.key, c.certificate, c.passPhrase,
                              [&](const boost::optional<Error>& e) { keyed.set_value(e); });
        EXPECT_FALSE(test::await(keyed.get_future()));
        std::promise<std::string> connected;
        driver->connect(peer.host(), peer.port(), 0, std::chrono::milliseconds(5000),
                        [&](const boost::optional<Error>& e, const std::string& local) {
                            EXPECT_FALSE(e);
                            connected.set_value(local);
                        });
        return test::await(connected.get_future());
    }

    ScannerModel model;
    peer::ScannerPeer peer;
    std::unique_ptr<Socket> driver;
};

TEST_F(HostRoad, StreamSoftwareAndDescriptions) {
    const std::string local = connect();
    ASSERT_FALSE(local.empty());

    // The callback may run on a driver thread, so error and port travel together through one
    // promise and are read only once the future is ready.
    std::promise<std::pair<boost::optional<Error>, unsigned short>> stream;
    driver->getMulticastInfo(local, [&](const boost::optional<Error>& e, unsigned short port) {
        stream.set_value({e, port});
    });
    const auto [streamError, port] = test::await(stream.get_future());
    ASSERT_FALSE(streamError) << streamError->message;
    EXPECT_NE(port, 0);

    std::promise<std::pair<boost::optional<Error>, comm::SwCheckResp>> check;
    driver->checkSoftwareVersion({1, 2, 3}, {4}, [&](const auto& e, comm::SwCheckResp r) {
        check.set_value({e, r});
    });
    const auto [checkError, verdict] = test::await(check.get_future());
    EXPECT_FALSE(checkError);
    EXPECT_EQ(verdict, comm::SwCheckResp::matches);

    // Completion first, then the signal; the probe travels unchanged.
    std::mutex mutex;
    // Filled through note() by callbacks on the driver's threads and read by the test, in both
    // cases under the mutex.
    std::vector<std::string> order;
    std::shared_ptr<const Probe> probe;
    std::promise<void> described;
    auto note = [&](const std::string& what) {
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(what);
    };
    // The driver's threads reach the objects above: they end before these go, on every way
    // out.
    BOOST_SCOPE_EXIT_ALL(this) {
        driver.reset();
    };
    // The pointer is stored before note() takes the mutex. The test looks at it only after seeing
    // the entries under that same mutex, so it also sees this write. Both signals are connected
    // before the requests go out, so no emission is missed.
    driver->probeInfoSignal().connect([&](const std::shared_ptr<const Probe>& p) {
        probe = p;
        note("probe signal");
    });
    driver->imageInfoSignal().connect([&](const auto&) { note("streams signal"); });
    model.answer(Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{exchangeProbe()})});
    driver->getProbeInfo([&](const boost::optional<Error>& e) {
        EXPECT_FALSE(e);
        note("probe done");
    });
    driver->getImageInfo([&](const boost::optional<Error>& e) {
        EXPECT_FALSE(e);
        note("streams done");
        // Marks the last completion only; the streams signal may still be outstanding, hence the
        // further wait for four entries.
        described.set_value();
    });
    ASSERT_EQ(described.get_future().wait_for(test::patience), std::future_status::ready);
    // The streams signal follows the completion.
    EXPECT_TRUE(qov::test::waitUntil([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return order.size() >= 4;
    }));
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"probe done", "probe signal", "streams done",
                                               "streams signal"}));
    // Stops here on a null pointer, which the next line would dereference.
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, exchangeProbe());
}

TEST_F(HostRoad, DestructionNeverCompletesARequestInFlightNorEmitsAfterwards) {
    connect();
    std::atomic<bool> answered{false};
    // Returning no packets leaves the request open, so it is still unanswered when the driver is
    // destroyed.
    model.answerWith(Command::getStatus, [](const peer::Packet&) { return std::vector<Bytes>{}; });
    driver->getStatus([&](const boost::optional<Error>&, const StatusInfo&) { answered = true; });
    // Waits until the peer holds the request; otherwise the driver might be destroyed with the
    // request not yet sent.
    ASSERT_TRUE(peer.waitFor([&] {
        for (const auto& p : peer.packets()) {
            if (p.message.command == Command::getStatus) {
                return true;
            }
        }
        return false;
    }));
    std::atomic<int> emitted{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> lateEmission{false};
    driver->debugMessageSignal().connect([&](const std::string&) {
        ++emitted;
        // The flag is raised only after reset() has returned, so a slot that finds it set has run
        // after the driver's end.
        if (gone) {
            lateEmission = true;
        }
    });
    // Gives the driver a burst of messages to emit around the time it is destroyed. How many get
    // through first depends on timing, so the count is not asserted.
    for (int i = 0; i < 50; ++i) {
        peer.send(ScannerModel::unasked(Command::debugMessage, {ScannerModel::text("x")}));
    }
    driver.reset();
    gone = true;
    // The driver joined its threads before it went: nothing of it can run later.
    EXPECT_FALSE(answered);
    EXPECT_FALSE(lateEmission);
}

} // namespace
} // namespace qov::driver
