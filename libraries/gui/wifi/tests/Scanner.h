/*
 * Requests are answered at once, within the call, from fields the test sets beforehand, and
 * Scanner keeps a plain pointer to the driver so that the test can still reach it under the core.
 */
#pragma once

// A core over a driver whose status and statistics requests the test scripts and records.

#include "core/driver/Null.h"
#include "core/facade/Core.h"

#include <boost/optional/optional.hpp>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qov::test {

class StatusDriver : public driver::Null {
public:
    void getStatus(driver::Completion<const StatusInfo&> done) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++statusRequests;
        // done runs with the mutex held, so it must not call back into this driver, whose other
        // methods take the same lock.
        done(error, status);
    }
    void requestQualityStatistics(unsigned char frames, unsigned char quality,
                                  driver::Done done) override {
        std::lock_guard<std::mutex> lock(mutex);
        statistics.emplace_back(frames, quality);
        done(statisticsError);
    }
    int requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return statusRequests;
    }
    std::vector<std::pair<int, int>> sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return statistics;
    }

    std::mutex mutex;
    StatusInfo status;
    boost::optional<driver::Error> error;
    boost::optional<driver::Error> statisticsError;
    int statusRequests = 0;
    std::vector<std::pair<int, int>> statistics;
};

inline Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

struct Scanner {
    // driver is declared before core, so it is set by the time the core is built from it.
    Scanner() : driver(new StatusDriver), core(driver::DriverPtr(driver), &noFrameSize) {}
    StatusDriver* driver;
    Core core;
};

} // namespace qov::test
