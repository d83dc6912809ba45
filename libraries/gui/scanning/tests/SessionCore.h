#pragma once

// A core over the facade's fake driver that also keeps, in order, the imaging commands it
// was given ("upload", "allowed 1", "run", "stop", "optimize 3", "cancel shutdown").

#include "FakeDriver.h"
#include "core/facade/Core.h"
#include "core/facade/tests/ConnectNow.h"
#include "core/testsupport/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::test {

class SessionDriver : public FakeDriver {
public:
    std::vector<std::string> calls() const {
        const std::lock_guard<std::mutex> lock(callMutex_);
        return calls_;
    }
    void clearCalls() {
        const std::lock_guard<std::mutex> lock(callMutex_);
        calls_.clear();
    }
    /// Fails the commands that the fake driver itself does not answer with errors.
    void failCommand(const std::string& call, driver::Error error) {
        const std::lock_guard<std::mutex> lock(callMutex_);
        errors_.insert_or_assign(call, std::move(error));
    }

    void setImagingAllowed(bool allowed, driver::Done done) override {
        done(add(std::string("allowed ") + (allowed ? "1" : "0"), "allowed"));
    }
    void optimizeWifi(connectivity::Optimization optimization, driver::Done done) override {
        done(add("optimize " + std::to_string(static_cast<int>(optimization)), "optimize"));
    }
    void runStopSequence(bool run, driver::Done done) override {
        add(run ? "run" : "stop", "");
        FakeDriver::runStopSequence(run, std::move(done));
    }
    void cancelShutdown(bool cancel, driver::Done done) override {
        add("cancel shutdown", "");
        FakeDriver::cancelShutdown(cancel, std::move(done));
    }
    void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                     const std::shared_ptr<const sequence::Sequences>& sequences,
                     const std::shared_ptr<const Probe>& probe,
                     const std::shared_ptr<const UserControlsCalc>& userControls,
                     const std::shared_ptr<const parameter::Map>& parameters,
                     driver::Done done) override {
        add("upload", "");
        FakeDriver::sendScripts(script, sequences, probe, userControls, parameters,
                                std::move(done));
    }

private:
    boost::optional<driver::Error> add(const std::string& call, const std::string& kind) {
        const std::lock_guard<std::mutex> lock(callMutex_);
        calls_.push_back(call);
        const auto found = errors_.find(kind);
        return found == errors_.end() ? boost::none : boost::optional<driver::Error>(found->second);
    }

    mutable std::mutex callMutex_;
    std::vector<std::string> calls_;
    std::map<std::string, driver::Error> errors_;
};

inline Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

struct SessionCore {
    SessionCore() {
        auto owned = std::make_unique<SessionDriver>();
        driver = owned.get();
        core = std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize);
        test::connectNow(*core);
    }

    /// The driver's commands so far, once everything asked of the core before this call has
    /// reached the driver: a marker request goes through the core's worker, which sends the
    /// script uploads too, in order. Empty, and a failure, when the marker does not come back.
    std::vector<std::string> callsSoFar() {
        auto marked = std::make_shared<std::atomic<bool>>(false);
        core->setMulticastAddress(
            std::string(), [marked](const boost::optional<driver::Error>&) { *marked = true; });
        if (!processUntil([&] { return marked->load(); })) {
            ADD_FAILURE() << "the core's marker did not come back";
            return {};
        }
        return driver->calls();
    }

    SessionDriver* driver = nullptr;
    std::unique_ptr<Core> core;
};

} // namespace qov::test
