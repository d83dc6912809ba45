#pragma once

// Stages of the road tests: each stage passes with an empty answer, else the test stops
// there with the stage's own account.

#include "tools/approot/Road.h"

#include "core/cine/Cine.h"
#include "core/facade/Core.h"
#include "core/image/Image.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"
#include "gui/workflow/Loader.h"
#include "tools/approot/ScannerSite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define STAGE(call) ASSERT_EQ((call).toStdString(), "")

namespace qov::approot::stages {

/// A parameter's own name, as the name of its test.
template <class Case>
std::string byName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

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

/// Keeps the calling (GUI) thread busy, handling no event, until `done`: what other threads
/// do meanwhile reaches the GUI thread only afterwards. False when the bound passed first.
inline bool busyUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const QDeadlineTimer deadline(limitMs * sanitizerSlowdown);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

/// The times of the frames the cine held, as stamped by the scanner, once a fetch posted to
/// its thread was answered there.
struct CineTimes {
    std::mutex mutex;
    bool done = false;
    std::vector<std::int64_t> times;
};

/// Posts that fetch; never waits for it.
inline std::shared_ptr<CineTimes> askCineTimes(Cine& cine) {
    auto answer = std::make_shared<CineTimes>();
    cine.fetchUnprocessed([answer](const cine::ImageSet& images) {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        if (images) {
            for (const Image& image : *images) {
                answer->times.push_back(static_cast<std::int64_t>(image.time()));
            }
        }
        answer->done = true;
    });
    return answer;
}

/// The times of the frames the cine holds, as stamped by the scanner. With `handleEvents`
/// false the GUI thread waits for the cine's answer busy, handling no event.
inline std::vector<std::int64_t> cineTimes(Cine& cine, bool handleEvents = true) {
    const std::shared_ptr<CineTimes> answer = askCineTimes(cine);
    const auto answered = [&] {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        return answer->done;
    };
    EXPECT_TRUE(handleEvents ? settles(answered) : busyUntil(answered))
        << "the cine did not answer";
    const std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->times;
}

/// Keeps the GUI thread busy, handling no event, until the cine holds `count` frames taken
/// after `since`: the page hears of nothing meanwhile. False when the bound passed first.
inline bool busyUntilTheCineHolds(Cine& cine, std::size_t count, std::int64_t since) {
    return busyUntil([&] {
        const std::vector<std::int64_t> times = cineTimes(cine, false);
        return static_cast<std::size_t>(std::count_if(
                   times.begin(), times.end(), [&](std::int64_t t) { return t > since; })) >= count;
    });
}

/// The scanner's own freeze reports (not those of type "ignore", which answer what the
/// application asked), counted as the cine follows them on the driver's thread and as the
/// core update relays them to the scanning page on the GUI thread.
class OwnReports {
public:
    explicit OwnReports(Composition& c)
        : link_(c.core().freezeSignal().connect([arrived = arrived_](const FreezeInfo& info) {
              if (info.type != driver::FreezeType::ignore) {
                  ++*arrived;
              }
          })) {
        relay_ = QObject::connect(&c.coreUpdate(), &CoreUpdate::onProbeRunStop,
                                  [relayed = relayed_](const FreezeInfo& info) {
                                      if (info.type != driver::FreezeType::ignore) {
                                          ++*relayed;
                                      }
                                  });
    }
    ~OwnReports() { QObject::disconnect(relay_); }
    OwnReports(const OwnReports&) = delete;
    OwnReports& operator=(const OwnReports&) = delete;

    /// The GUI thread stays busy until `count` reports have reached the cine: the page hears
    /// of none of them before the cine has followed them all.
    bool busyUntilArrived(int count) {
        return busyUntil([&] { return arrived_->load() >= count; });
    }
    /// The page has heard of `count` reports.
    bool relayed(int count) {
        return settles([&] { return *relayed_ >= count; });
    }

private:
    std::shared_ptr<std::atomic<int>> arrived_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<int> relayed_ = std::make_shared<int>(0);
    boost::signals2::scoped_connection link_;
    QMetaObject::Connection relay_;
};

/// The newest frame the application has received from the scanner, watched from construction
/// on as the core hands frames over on the driver's thread.
class FramesReceived {
public:
    explicit FramesReceived(Composition& c)
        : link_(c.core().imageSignal().connect(
              [newest = newest_, count = count_](const std::shared_ptr<const Image>& image) {
                  if (!image) {
                      return;
                  }
                  ++*count;
                  const auto time = static_cast<std::int64_t>(image->time());
                  std::int64_t seen = newest->load();
                  while (time > seen && !newest->compare_exchange_weak(seen, time)) {
                  }
              })) {}

    /// The stamp of the newest frame received (0: none yet).
    std::int64_t newest() const { return newest_->load(); }
    /// Every frame the scanner sent so far has been received: none is still on its way.
    bool caughtUpWith(const ScannerSite& scanner) const {
        return newest_->load() >= scanner.newestFrameSent();
    }
    /// For failure texts: the newest frame received against the newest the scanner sent.
    std::string account(const ScannerSite& scanner) const {
        return "newest frame received " + std::to_string(newest_->load()) + ", sent " +
               std::to_string(scanner.newestFrameSent()) + ", " + std::to_string(count_->load()) +
               " frames received of " + std::to_string(scanner.framesSent());
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> newest_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
    boost::signals2::scoped_connection link_;
};

/// Every frame the scanner has sent has landed, received or lost: a frame it sends now, after
/// them, is received (loopback keeps their order); one lost is followed by another. With
/// `handleEvents` false the GUI thread waits busy.
inline bool framesLanded(const FramesReceived& received, ScannerSite& scanner,
                         bool handleEvents = true) {
    const auto caughtUp = [&] { return received.caughtUpWith(scanner); };
    for (int attempt = 0; attempt < 10; ++attempt) {
        scanner.sendMarkerFrame();
        if (handleEvents ? settles(caughtUp, 2000 * sanitizerSlowdown)
                         : busyUntil(caughtUp, 2000)) {
            return true;
        }
    }
    return false;
}

/// The user picks the application `key` from the list of workflows, as the list activates it;
/// false when the list did not load it.
inline bool chooseApplication(Composition& c, const QString& key) {
    int loads = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&c.loader(), &workflow::Loader::applicationLoaded, [&] { ++loads; });
    c.workflows().onAction(key);
    QObject::disconnect(counting);
    return loads == 1;
}

/// Five frames taken after `since` reach the screen; false when the bound passed first.
inline bool framesShownAfter(Composition& c, std::int64_t since) {
    int fresh = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &c.imageHub(), &ScanningMain::imageChanged, [&](const ImageWrapper& shown) {
            if (shown.images && !shown.images->empty() &&
                static_cast<std::int64_t>(shown.images->front().time()) > since) {
                ++fresh;
            }
        });
    const bool shown = settles([&] { return fresh >= 5; });
    QObject::disconnect(counting);
    return shown;
}

/// After a run of the scanner's own that followed its stop, all taken after `since`: the page,
/// the image hub and the cine are live with the scanner running, frames taken after `since`
/// reach the screen, and the cine holds none taken before.
inline void expectLiveSince(Road& road, std::int64_t since) {
    Composition& c = road.composition();
    ASSERT_TRUE(settles([&] { return screenIs(c, false) && road.scanner().running(); }))
        << screenState(c) << ", scanner running " << road.scanner().running();
    ASSERT_TRUE(framesShownAfter(c, since)) << "no live frames: " << screenState(c);
    EXPECT_TRUE(screenIs(c, false)) << screenState(c);
    const std::vector<std::int64_t> times = cineTimes(c.cine());
    ASSERT_FALSE(times.empty());
    EXPECT_GT(*std::min_element(times.begin(), times.end()), since)
        << "the cine holds frames from before the scanner's run";
}

/// On the live image, a capture tap records and a second one files the clip, which holds
/// only frames taken after `since`. A frame on its way at the tap may come in, so `since` is
/// a time no such frame precedes (a run of the scanner's, frames of it already on the screen),
/// never the tap's own.
inline void expectClipSince(Road& road, std::int64_t since) {
    STAGE(road.startRecording());
    STAGE(road.captureCine());
    const exam::Capture clip = capturesOf(road.composition().currentExam()).back();
    ASSERT_TRUE(clip.isCine() && clip.contexts[0].range);
    EXPECT_GT(clip.contexts[0].range->first.time, since) << "the clip holds older frames";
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
