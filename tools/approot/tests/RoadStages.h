#pragma once

// Stages of the road tests: each stage passes with an empty answer, else the test stops
// there with the stage's own account.

#include "tools/approot/Road.h"

#include "gui/exammodels/CurrentExam.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>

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
