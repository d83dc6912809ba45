#pragma once

// A driver engine connected to the loopback peer, which answers as a scanner would.

#include "core/driver/socket/SocketImpl.h"
#include "core/driver/socket/Unsolicited.h"
#include "core/driver/tests/Credentials.h"
#include "core/log/Hub.h"
#include "core/testsupport/WaitUntil.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::test {}

namespace qov::driver::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

inline constexpr std::chrono::seconds patience{5};

/// Texts logged at error level while it lives.
class ErrorLog {
public:
    ErrorLog()
        : connection(log::connect(
              log::Level::error,
              [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                  const std::lock_guard<std::mutex> lock(mutex);
                  texts.push_back(*text);
              })) {}
    std::vector<std::string> all() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    bool waitForCount(std::size_t count) const {
        return qov::test::waitUntil([&] { return all().size() >= count; });
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> texts;
    log::Connection connection;
};

/// The engine (with the unasked handlers) connected to a peer run by `model`.
class LoopbackScanner {
public:
    LoopbackScanner() : peer(peerOptions()) {
        SocketOptions options;
        options.handlers = unsolicitedHandlers();
        engine = std::make_unique<Socket::Impl>(
            +[] {}, +[](long, comm::TCPSession&) {}, options);
        peer.setScript(model.script());
    }

    void connect() {
        const auto& credentials = Credentials::get();
        std::promise<boost::optional<Error>> keyed;
        engine->setPrivateKey(credentials.key, credentials.certificate, credentials.passPhrase,
                              [&](const boost::optional<Error>& e) { keyed.set_value(e); });
        ASSERT_FALSE(keyed.get_future().get().is_initialized());
        std::promise<boost::optional<Error>> connected;
        engine->connect(
            std::make_shared<const std::string>(peer.host()), peer.port(), 0,
            std::chrono::milliseconds(5000),
            [&](const boost::optional<Error>& e, const std::string&) { connected.set_value(e); });
        auto future = connected.get_future();
        ASSERT_EQ(future.wait_for(patience), std::future_status::ready);
        const auto error = future.get();
        ASSERT_FALSE(error.is_initialized()) << error->message;
    }

    /// The requests the peer received of one command.
    std::vector<peer::Packet> received(comm::Command command) const {
        std::vector<peer::Packet> found;
        for (auto& packet : peer.packets()) {
            if (packet.valid && packet.message.command == command) {
                found.push_back(std::move(packet));
            }
        }
        return found;
    }

    static peer::Options peerOptions() {
        peer::Options options;
        options.serverPin = Credentials::get().sha256;
        return options;
    }

    peer::ScannerModel model;
    peer::ScannerPeer peer;
    std::unique_ptr<Socket::Impl> engine;
};

/// Waits for a future with the test's patience and returns its value.
template <class T>
T await(std::future<T> future) {
    EXPECT_EQ(future.wait_for(patience), std::future_status::ready);
    return future.get();
}

} // namespace qov::driver::test
