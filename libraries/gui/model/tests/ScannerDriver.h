/*
 * Records each update request and shutdown before its completion runs, so a test that waits for
 * the completion finds the record in place. One mutex guards the records and the reply, because
 * commands may come from a different thread than the test's. Completions are called after it has
 * been released.
 */
#pragma once

// The facade's fake driver with the scanner commands the probe models send: software
// update requests (answered with a set reply, or held), shutdowns, IMU calibrations and
// inertial module settings, all recorded.

#include "FakeDriver.h"

#include <boost/optional/optional.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace qov::test {

class ScannerDriver : public FakeDriver {
public:
    void requestSoftwareUpdate(const std::vector<unsigned char>& image,
                               driver::Completion<comm::SwUpdateResp> done) override {
        std::unique_lock<std::mutex> lock(mutex_);
        updateRequests_.push_back(image);
        if (holdUpdates_) {
            heldUpdates_.push_back(std::move(done));
            return;
        }
        // Copied under the lock so that the completion can run without it. The mutex is not
        // recursive: a completion that called updateRequests() here would otherwise block itself.
        const auto error = updateError_;
        const auto reply = updateReply_;
        lock.unlock();
        done(error, reply);
    }
    void sendShutdownParameter(driver::Done done) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++shutdowns_;
        }
        done(boost::none);
    }

    // Sets both parts together. A call without an error also removes one set earlier.
    void setUpdateReply(comm::SwUpdateResp reply,
                        boost::optional<driver::Error> error = boost::none) {
        const std::lock_guard<std::mutex> lock(mutex_);
        updateReply_ = reply;
        updateError_ = std::move(error);
    }
    // Returns a copy, so the caller can look through it while more requests arrive.
    std::vector<std::vector<unsigned char>> updateRequests() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return updateRequests_;
    }
    int shutdowns() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return shutdowns_;
    }

private:
    mutable std::mutex mutex_;
    comm::SwUpdateResp updateReply_ = comm::SwUpdateResp::probeAlreadyHasLatest;
    boost::optional<driver::Error> updateError_;
    bool holdUpdates_ = false;
    std::deque<driver::Completion<comm::SwUpdateResp>> heldUpdates_;
    std::vector<std::vector<unsigned char>> updateRequests_;
    int shutdowns_ = 0;
};

} // namespace qov::test
