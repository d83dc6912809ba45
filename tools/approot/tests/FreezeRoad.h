#pragma once

// The freeze road's fixture: the road up to live frames, with what the screen showed and the
// cine's trims counted as they come.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/log/Hub.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::approot::freezeroad {

using stages::byName;
using stages::cineTimes;
using stages::keepRunning;
using stages::now;
using stages::settles;

class FreezeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        STAGE(road.build());
        QObject::connect(&road.composition().imageHub(), &ScanningMain::imageChanged,
                         [this](const ImageWrapper& shown) {
                             if (!shown.images || shown.images->empty()) {
                                 return;
                             }
                             ++framesShown;
                             lastShown = static_cast<std::int64_t>(shown.images->front().time());
                             if (frozenAt != 0 && lastShown > frozenAt &&
                                 road.composition().scanningPage().frozen()) {
                                 ++shownAfterTheFreeze;
                             }
                         });
        received = std::make_unique<stages::FramesReceived>(app());
        STAGE(road.discoverAndConnect());
        STAGE(road.loadApplication());
        STAGE(road.receiveFrames());
    }

    Composition& app() { return road.composition(); }
    ScannerSite& scanner() { return road.scanner(); }

    /// Page, image hub and cine all frozen (true) or all live (false).
    bool screenIs(bool frozen) { return stages::screenIs(app(), frozen); }
    std::string screenState() {
        return stages::screenState(app()) + ", scanner running " +
               std::to_string(scanner().running());
    }

    /// Live frames taken after `since` reach the screen.
    void expectLiveFramesAfter(std::int64_t since) {
        EXPECT_TRUE(stages::framesShownAfter(app(), since)) << "no live frames: " << screenState();
    }

    /// The scanner stopped, as the application's last request left it.
    void waitForTheScannerStopped(std::size_t stopsBefore) {
        ASSERT_TRUE(settles([&] {
            return scanner().stops() > stopsBefore && !scanner().running();
        })) << "the scanner was not stopped";
    }

    /// Keeps the GUI thread busy until every frame the scanner sent has landed.
    bool caughtUpBusy() { return stages::framesLanded(*received, scanner(), false); }

    /// The stop has landed: its report has reached the application (a request round follows
    /// it on the wire), and so has every frame the scanner sent before it (since then it sends
    /// only this wait's markers, which the frozen cine drops), or it was lost, so that nothing
    /// older is on its way when it runs again.
    void waitForTheStopToLand() {
        STAGE(road.requestRound());
        ASSERT_TRUE(stages::framesLanded(*received, scanner()))
            << "frames sent before the stop did not come: " << received->account(scanner());
    }

    Road road;
    std::unique_ptr<stages::FramesReceived> received;
    /// The time after which no frame taken may show under a frozen page (0: none yet), and the
    /// frames stamped later that the screen showed while the page was frozen.
    std::int64_t frozenAt = 0;
    int shownAfterTheFreeze = 0;
    std::uint64_t framesShown = 0;
    std::int64_t lastShown = 0;
};

} // namespace qov::approot::freezeroad
