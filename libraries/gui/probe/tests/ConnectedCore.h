#pragma once

// A core over the facade's fake driver, connected so that stream addresses reach the driver;
// the driver also keeps the texts of the pings it was sent.

#include "FakeDriver.h"
#include "core/facade/Core.h"
#include "core/facade/tests/ConnectNow.h"
#include "core/testsupport/EventLoop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::test {}

namespace qov::probe::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

class PingDriver : public qov::test::FakeDriver {
public:
    void ping(const std::string& text, driver::Done done) override {
        {
            const std::lock_guard<std::mutex> lock(pingMutex_);
            pings_.push_back(text);
        }
        FakeDriver::ping(text, std::move(done));
    }
    std::vector<std::string> pings() const {
        const std::lock_guard<std::mutex> lock(pingMutex_);
        return pings_;
    }

private:
    mutable std::mutex pingMutex_;
    std::vector<std::string> pings_;
};

inline Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

struct ConnectedCore {
    ConnectedCore() {
        auto owned = std::make_unique<PingDriver>();
        driver = owned.get();
        core = std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize);
        qov::test::connectNow(*core);
    }

    /// Waits until the driver was named `count` stream addresses; they are returned.
    std::vector<std::string> addresses(std::size_t count) const {
        qov::test::processUntil([&] { return driver->udpAddresses().size() >= count; });
        return driver->udpAddresses();
    }

    PingDriver* driver = nullptr;
    std::unique_ptr<Core> core;
};

} // namespace qov::probe::test
