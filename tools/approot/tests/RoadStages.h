#pragma once

// Stages of the road tests: each stage passes with an empty answer, else the test stops
// there with the stage's own account.

#include "tools/approot/Road.h"

#include "core/cine/Cine.h"
#include "core/image/Image.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define STAGE(call) ASSERT_EQ((call).toStdString(), "")

namespace qov::approot::stages {

/// Runs the event loop until `done`; false when the bound passed first.
inline bool settles(const std::function<bool()>& done, int limitMs = 20000) {
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// The page, the image hub and the cine all show frozen (or all live).
inline bool screenIs(Composition& c, bool frozen) {
    return c.scanningPage().frozen() == frozen && c.imageHub().frozen() == frozen &&
           c.cine().isFrozen() == frozen;
}

/// What the page, the image hub and the cine show, for failure texts.
inline std::string screenState(Composition& c) {
    return "page " + std::to_string(c.scanningPage().frozen()) + ", image hub " +
           std::to_string(c.imageHub().frozen()) + ", cine " + std::to_string(c.cine().isFrozen());
}

/// The clock the scanner peer stamps its frames with.
inline std::int64_t now() {
    return frameClockNow();
}

/// Runs the event loop for `ms` milliseconds: a silence of that length, or time for messages
/// in flight to land.
inline void keepRunning(int ms) {
    settles([] { return false; }, ms);
}

/// The times of the frames the cine holds, as stamped by the scanner.
inline std::vector<std::int64_t> cineTimes(Cine& cine) {
    struct Answer {
        std::mutex mutex;
        bool done = false;
        std::vector<std::int64_t> times;
    };
    auto answer = std::make_shared<Answer>();
    cine.fetchUnprocessed([answer](const cine::ImageSet& images) {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        if (images) {
            for (const Image& image : *images) {
                answer->times.push_back(static_cast<std::int64_t>(image.time()));
            }
        }
        answer->done = true;
    });
    EXPECT_TRUE(settles([&] {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        return answer->done;
    })) << "the cine did not answer";
    const std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->times;
}

/// The road up to the first frozen image.
inline void scanAndFreeze(Road& road) {
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.freeze());
}

/// The road up to a first image capture in the exam.
inline void scanAndCapture(Road& road) {
    ASSERT_NO_FATAL_FAILURE(scanAndFreeze(road));
    STAGE(road.captureImage());
}

/// The road built again after a tear-down, up to the exam its application starts or resumes.
inline void startAgain(Road& road) {
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    ASSERT_TRUE(settles([&] { return road.composition().currentExam().active(); }))
        << "no exam after the restart";
}

} // namespace qov::approot::stages
