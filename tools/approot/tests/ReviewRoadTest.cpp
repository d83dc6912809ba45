// The review of a finished exam's stored captures: the capture the user taps last is the one
// shown, with its own frames, however soon after the first tap it comes.

#include "tools/approot/Road.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "core/patient/IStorage.h"
#include "core/thread/FunctionQueue.h"
#include "gui/capturemodels/CaptureVideo.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/scanning/ReloadCapture.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::approot {
namespace {

using stages::settles;

/// The times of the frames the store loads back for a capture, ascending.
std::vector<std::int64_t> storedTimes(patient::IStorage& store, const QUuid& examID,
                                      const QUuid& captureID) {
    struct Answer {
        std::mutex mutex;
        bool done = false;
        std::vector<std::int64_t> times;
    };
    auto answer = std::make_shared<Answer>();
    store.loadImages(examID, {captureID}, true,
                     [answer](const patient::MaybeError& error,
                              const std::vector<patient::LoadedImagesPtr>& loaded) {
                         const std::lock_guard<std::mutex> lock(answer->mutex);
                         if (!error && !loaded.empty() && loaded.front()) {
                             for (const LoadedImage& image : loaded.front()->images) {
                                 answer->times.push_back(static_cast<std::int64_t>(image.time()));
                             }
                         }
                         answer->done = true;
                     });
    EXPECT_TRUE(settles([&] {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        return answer->done;
    })) << "the store did not answer";
    const std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->times;
}

/// The review page over the exam store, wired as the application wires it: the page's
/// requests go to the reloader, whose fills go to a review cine of its own, and whose
/// announcements come back to the page. Each fill's frame times are kept.
struct Review {
    explicit Review(patient::IStorage& store)
        : reload(
              [this, &store](const QUuid& examID, const QUuid& captureID, int captures,
                             ReloadCapture::Completion done) {
                  ++asked;
                  // The store's list form for one capture, as the application calls it.
                  store.loadImages(
                      examID, {captureID}, captures != 0,
                      [captureID, done,
                       answered = answered](const patient::MaybeError& error,
                                            const std::vector<patient::LoadedImagesPtr>& images) {
                          if (error) {
                              done(error, nullptr);
                          } else if (images.empty()) {
                              done(QStringLiteral("No images for capture ") + captureID.toString(),
                                   nullptr);
                          } else {
                              done(boost::none, images.front());
                          }
                          // Counted once the answer is on its way to the page.
                          ++*answered;
                      });
              },
              [this](ReloadCapture::ImagesPtr images) {
                  std::vector<std::int64_t> times;
                  if (images) {
                      for (const LoadedImage& image : *images) {
                          times.push_back(static_cast<std::int64_t>(image.time()));
                      }
                  }
                  fills.push_back(std::move(times));
                  cine.load(images);
              },
              queue) {
        cine.setFrozen(true);
        QObject::connect(&video, &CaptureVideo::reloadCapture, &reload,
                         &ReloadCapture::onReloadCapture);
        QObject::connect(&video, &CaptureVideo::clearBuffer, &reload,
                         &ReloadCapture::onClearBuffer);
        QObject::connect(&reload, &ReloadCapture::captureLoaded, &video,
                         &CaptureVideo::captureLoaded);
    }

    /// Every load asked for was answered, and what the answers set going has landed: the
    /// reloader's posts, the review cine's loads and its frame notifications to the page.
    bool settled() {
        if (answered->load() != asked) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        stages::cineTimes(cine);
        QCoreApplication::sendPostedEvents();
        return true;
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    Cine cine{20, 20};
    CaptureVideo video{queue, cine};
    int asked = 0;
    std::shared_ptr<std::atomic<int>> answered = std::make_shared<std::atomic<int>>(0);
    std::vector<std::vector<std::int64_t>> fills;
    ReloadCapture reload;
};

TEST(ReviewRoad, TheCaptureTappedLastIsReviewedWithItsOwnFrames) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(stages::scanAndFreeze(road));
    STAGE(road.captureCine());
    // The user trims the frozen cine to its second half and captures it again.
    model::CineSlider& slider = road.composition().cineSlider();
    slider.moveLeftTick((slider.leftTick() + slider.rightTick() + 1) / 2);
    STAGE(road.captureCine());
    STAGE(road.finishExam());
    const std::vector<exam::Capture>& taken = road.finishedExam()->sessions.back().captures;
    ASSERT_GE(taken.size(), 2u);
    const QUuid wholeID = taken[taken.size() - 2].id;
    const QUuid trimmedID = taken.back().id;

    ExamPtr exam;
    STAGE(road.openFinishedExam(exam));
    const exam::Capture* whole = exam::findCapture(*exam, wholeID);
    const exam::Capture* trimmed = exam::findCapture(*exam, trimmedID);
    ASSERT_TRUE(whole && trimmed);
    ASSERT_TRUE(whole->contexts[0].range && trimmed->contexts[0].range);
    const exam::ImageRange& range = *trimmed->contexts[0].range;
    ASSERT_TRUE(range.trim);
    ASSERT_LT(whole->contexts[0].range->first.time, range.first.time)
        << "the whole cine holds frames before its trimmed copy";
    patient::IStorage& store = road.composition().storage();
    const std::vector<std::int64_t> own = storedTimes(store, exam->id, trimmedID);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), range.first.time);
    EXPECT_EQ(own.back(), range.last.time);

    for (const int gap : {0, 20, 100}) {
        SCOPED_TRACE("the trimmed copy tapped " + std::to_string(gap) + " ms after the cine");
        Review review(store);
        review.video.loadCapture(exam, wholeID);
        std::size_t tapped = 0;
        bool second = false;
        const auto tapTrimmed = [&] {
            tapped = review.fills.size();
            review.video.loadCapture(exam, trimmedID);
            second = true;
        };
        if (gap == 0) {
            tapTrimmed();
        } else {
            QTimer::singleShot(gap, &review.target, tapTrimmed);
        }
        ASSERT_TRUE(settles([&] { return second && review.settled(); }))
            << "the loads did not all come back";

        EXPECT_EQ(review.video.captureID(), trimmedID);
        EXPECT_TRUE(review.video.loaded());
        EXPECT_EQ(stages::cineTimes(review.cine), own);
        for (std::size_t i = tapped; i < review.fills.size(); ++i) {
            const std::vector<std::int64_t>& filled = review.fills[i];
            EXPECT_TRUE(std::all_of(
                filled.begin(), filled.end(),
                [&](std::int64_t t) { return t >= range.first.time && t <= range.last.time; }))
                << "fill " << i << " holds frames of another capture";
        }
    }
}

} // namespace
} // namespace qov::approot
