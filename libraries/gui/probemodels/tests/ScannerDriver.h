/*
 * Lets a test play the scanner's side of these commands. A command stores its arguments under the
 * mutex, releases it and then calls the completion on the caller's thread, before the command
 * returns. Outcomes are chosen beforehand through the setters and stay in force until set again;
 * the getters return copies, so a result can be examined while further commands arrive. Only
 * inertialError lies outside the mutex.
 */
#pragma once

// The facade's fake driver with the scanner commands the probe models send: software
// update requests (answered with a set reply), shutdowns, IMU calibrations and inertial
// module settings, all recorded; and the frame-size function of a core that gets no frames.

#include "FakeDriver.h"
#include "core/sequence/InertialInfo.h"

#include <boost/optional/optional.hpp>

#include <functional>
#include <mutex>
#include <vector>

namespace qov::test {

// Ignores both arguments and returns a value-initialised size; inline, as the header may be
// included in several sources.
inline Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

class ScannerDriver : public FakeDriver {
public:
    void requestSoftwareUpdate(const std::vector<unsigned char>& image,
                               driver::Completion<comm::SwUpdateResp> done) override {
        std::unique_lock<std::mutex> lock(mutex_);
        updateRequests_.push_back(image);
        // Both are copied under the same lock, so error and reply come from the same
        // setUpdateReply() call.
        const auto error = updateError_;
        const auto reply = updateReply_;
        // The mutex is not recursive: a completion that called updateRequests() or sent another
        // command would deadlock if it were still held.
        lock.unlock();
        done(error, reply);
    }
    // Always succeeds; there is no setter for an error here.
    void sendShutdownParameter(driver::Done done) override {
        {
            // The inner block ends the lock before done() runs.
            const std::lock_guard<std::mutex> lock(mutex_);
            ++shutdowns_;
        }
        done(boost::none);
    }

    void calibrateImu(const inertial::CalibrationType& type, driver::Done done) override {
        boost::optional<driver::Error> error;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Recorded even when an error is set, so a test can count failed attempts too.
            calibrations_.push_back(type);
            error = calibrationError_;
        }
        done(error);
    }
    void setInertialModule(const sequence::InertialInfo& info, const inertial::Actions& actions,
                           driver::Done done) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Pushed under one lock, so the same index in both lists belongs to the same call.
            inertialInfos_.push_back(info);
            inertialActions_.push_back(actions);
        }
        // Read without the mutex, so changing it while requests run on another thread would be a
        // data race.
        done(inertialError);
    }

    void setCalibrationError(boost::optional<driver::Error> error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        calibrationError_ = std::move(error);
    }
    std::vector<inertial::CalibrationType> calibrations() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calibrations_;
    }
    std::vector<sequence::InertialInfo> inertialInfos() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inertialInfos_;
    }
    std::vector<inertial::Actions> inertialActions() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inertialActions_;
    }
    /// Set before the requests.
    boost::optional<driver::Error> inertialError;

    // Leaving out the error also clears one set earlier, so a later request succeeds again.
    void setUpdateReply(comm::SwUpdateResp reply,
                        boost::optional<driver::Error> error = boost::none) {
        const std::lock_guard<std::mutex> lock(mutex_);
        updateReply_ = reply;
        updateError_ = std::move(error);
    }
    std::vector<std::vector<unsigned char>> updateRequests() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return updateRequests_;
    }
    int shutdowns() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return shutdowns_;
    }

private:
    // Mutable because the const getters lock it as well.
    mutable std::mutex mutex_;
    // The answer to an update request as long as no test has set another one.
    comm::SwUpdateResp updateReply_ = comm::SwUpdateResp::probeAlreadyHasLatest;
    boost::optional<driver::Error> updateError_;
    std::vector<std::vector<unsigned char>> updateRequests_;
    int shutdowns_ = 0;
    boost::optional<driver::Error> calibrationError_;
    std::vector<inertial::CalibrationType> calibrations_;
    std::vector<sequence::InertialInfo> inertialInfos_;
    std::vector<inertial::Actions> inertialActions_;
};

} // namespace qov::test
