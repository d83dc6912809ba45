/*
 * Tests the reload of a stored capture against a loader and a buffer that the fixture fakes. The
 * loader notes the request and keeps the completion, which a test calls later, mostly from another
 * thread, before it runs the event loop to deliver the result. Fills, failures and announcements
 * go into one list, `events`, so the tests check their order as well as their content. The later
 * tests overlap a reload with a second one or with a clear.
 */
#include "gui/scanning/ReloadCapture.h"

#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/workflow/MetaTypes.h"
#include "resources/Resources.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

struct Reloading : ::testing::Test {
    Reloading() {
        resources::initialise();
        // The spies record the announcement's arguments.
        qRegisterMetaType<CapturePtr>("CapturePtr");
        qRegisterMetaType<ReloadCapture::ProbePtr>("ProbePtr");
        // Results are posted through this queue, so nothing shows in `events` until the test
        // drains the event loop.
        queue = FunctionQueue::create(&target);
        reload = std::make_unique<ReloadCapture>(
            [this](const QUuid& examID, const QUuid& captureID, int third,
                   ReloadCapture::Completion completion) {
                // The request is noted before the loader may throw, and a load that throws leaves
                // no completion behind.
                asked.push_back(examID.toString().toStdString() + " " +
                                captureID.toString().toStdString() + " " + std::to_string(third));
                if (!loaderThrows.empty()) {
                    throw std::runtime_error(loaderThrows);
                }
                completions.push_back(std::move(completion));
            },
            [this](ReloadCapture::ImagesPtr images) {
                // Null images are how the buffer is emptied, noted as "fill none"; a filled list
                // is noted with its size.
                events.push_back(images ? "fill " + std::to_string(images->size()) : "fill none");
                buffer = images;
            },
            queue);
        QObject::connect(reload.get(), &ReloadCapture::failed,
                         [this] { events.push_back("failed"); });
        QObject::connect(reload.get(), &ReloadCapture::captureLoaded,
                         [this](QUuid, CapturePtr loaded, ReloadCapture::ProbePtr probe) {
                             // "capture" means the very object the fixture holds, compared by
                             // pointer; an announcement of a different one reads "loaded other".
                             events.push_back(std::string("loaded ") +
                                              (loaded == capture ? "capture" : "other") +
                                              (probe ? " probe" : ""));
                         });
        auto record = std::make_shared<exam::Capture>();
        record->id = QUuid::createUuid();
        capture = record;
    }

    /// Completes the latest load on a thread of its own, then delivers the post.
    void complete(const boost::optional<QString>& error, patient::LoadedImagesPtr images) {
        // Needs at least one kept completion: with none, the index wraps round and `at` throws.
        completeAt(completions.size() - 1, error, std::move(images));
    }

    /// Completes the load asked for at `index` on a thread of its own, then delivers the post.
    void completeAt(std::size_t index, const boost::optional<QString>& error,
                    patient::LoadedImagesPtr images) {
        // The completion is copied and stays in the list, so the indexes of the other loads do not
        // shift.
        const auto completion = completions.at(index);
        // Joining first ensures the completion has returned, and its post is queued, before the
        // events are drained. It also keeps the captured references valid.
        std::thread([&] { completion(error, images); }).join();
        test::drainEvents();
    }

    // The images are empty shells: the tests look only at their number and at the probe model.
    static patient::LoadedImagesPtr imagesOf(const QString& model, std::size_t count) {
        std::vector<LoadedImage> images;
        for (std::size_t i = 0; i < count; ++i) {
            images.emplace_back(0, nullptr, 0, nullptr, nullptr);
        }
        return std::make_shared<const patient::LoadedImages>(
            NamedOptionalText(model, "SN1", boost::none), std::move(images),
            std::map<QString, QByteArray>(), std::map<QString, QByteArray>());
    }

    // Members are destroyed in reverse order, so `reload` goes first, while the queue and the
    // lists its callbacks write to still exist.
    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    std::vector<std::string> asked;
    // While this is empty the loader works; otherwise it throws this text.
    std::string loaderThrows;
    // In the order of the requests, so index 0 is the oldest load since the list was last cleared.
    std::vector<ReloadCapture::Completion> completions;
    std::vector<std::string> events;
    ReloadCapture::ImagesPtr buffer;
    CapturePtr capture;
    std::unique_ptr<ReloadCapture> reload;
};

TEST_F(Reloading, ASuccessfulReloadFillsTheBufferBeforeAnnouncingIt) {
    const QUuid exam = QUuid::createUuid();
    reload->onReloadCapture(exam, capture);
    ASSERT_EQ(asked, std::vector<std::string>{exam.toString().toStdString() + " " +
                                              capture->id.toString().toStdString() + " 1"});
    // Watches the record's lifetime without extending it.
    std::weak_ptr<const patient::LoadedImages> record;
    {
        // The pointer is moved on and the block ends, so the test holds no reference of its own
        // when it checks who keeps the record alive.
        auto images = imagesOf("L7", 3);
        record = images;
        complete(boost::none, std::move(images));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"fill 3", "loaded capture probe"}));
    // The buffer's list keeps the whole record alive.
    EXPECT_FALSE(record.expired());
    // Expiry at this point shows that the buffer was the last owner: the reload keeps no reference
    // of its own.
    buffer.reset();
    EXPECT_TRUE(record.expired());
}

// Tries four ways to fail: the store reports an error, the model is a path, the model has no
// probe, and the loader throws. The middle two deliver images, yet no "fill" may appear, so the
// probe has to be loaded before the buffer is touched.
TEST_F(Reloading, FailuresLeaveTheBufferUntouched) {
    std::vector<std::string> errors;
    const log::Connection errorLog = log::connect(
        log::Level::error, [&](const log::Info&, const auto& text) { errors.push_back(*text); });
    const QUuid exam = QUuid::createUuid();
    reload->onReloadCapture(exam, capture);
    complete(QString("disk gone"), nullptr);
    reload->onReloadCapture(exam, capture);
    complete(boost::none, imagesOf("../L7", 1));
    reload->onReloadCapture(exam, capture);
    complete(boost::none, imagesOf("X9", 1));
    // A loader that throws fails the reload instead of leaving the slot.
    loaderThrows = "store closed";
    EXPECT_NO_THROW(reload->onReloadCapture(exam, capture));
    test::drainEvents();

    EXPECT_EQ(events, (std::vector<std::string>{"failed", "failed", "failed", "failed"}));
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "Failed to reload capture " + capture->id.toString().toStdString() +
                             " from exam " + exam.toString().toStdString() + ": disk gone");
    // `rfind` from position 0 matches only a prefix, so the reason after the colon is left open.
    EXPECT_EQ(errors[1].rfind("Failed to load probe ../L7: ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2].rfind("Failed to load probe X9: ", 0), 0u) << errors[2];
    EXPECT_EQ(errors[3], "Failed to reload capture " + capture->id.toString().toStdString() +
                             " from exam " + exam.toString().toStdString() + ": store closed");
}

TEST_F(Reloading, ClearingEmptiesTheBufferAndALateLoadIsDropped) {
    reload->onClearBuffer();
    EXPECT_EQ(events, std::vector<std::string>{"fill none"});
    reload->onReloadCapture(QUuid::createUuid(), capture);
    // Copied so that it can be called after the reload object is gone, as happens when a load
    // outlives its owner.
    const auto completion = completions.back();
    reload.reset();
    // Called on the test's own thread this time; it must reach neither the buffer nor the signals
    // of the destroyed object.
    completion(boost::none, imagesOf("L7", 1));
    test::drainEvents();
    EXPECT_EQ(events, std::vector<std::string>{"fill none"});
}

/// What a load answers: an error text, or images of a probe model.
struct Answer {
    // When set, the load failed: the model and count go unused, and the completion gets null
    // images.
    boost::optional<QString> error;
    QString model;
    std::size_t count;
};

TEST_F(Reloading, OnlyTheNewestReloadFillsTheBufferAndIsAnnounced) {
    // The superseded answer belongs to the first request and the newest to the second;
    // `newestFirst` only sets which completes first.
    struct Case {
        const char* name;
        Answer superseded;
        Answer newest;
        bool newestFirst;
        std::vector<std::string> events;
    };
    // The counts differ, so "fill 3" can come only from the newest load and "fill 5" would expose
    // the superseded one.
    const Answer images{boost::none, "L7", 3};
    const Answer others{boost::none, "L7", 5};
    const Answer storeError{QString("disk gone"), "", 0};
    // The load itself succeeds here, and the failure comes later, when the probe is looked up.
    const Answer badProbe{boost::none, "X9", 5};
    const std::vector<std::string> newestShown{"fill 3", "loaded capture probe"};
    const std::vector<Case> cases{
        {"the superseded one completes first", others, images, false, newestShown},
        {"the superseded one completes last", others, images, true, newestShown},
        {"the superseded one fails first", storeError, images, false, newestShown},
        {"the superseded one fails last", storeError, images, true, newestShown},
        {"the superseded one has no probe", badProbe, images, false, newestShown},
        {"the newest one fails first", others, storeError, true, {"failed"}},
        {"the newest one fails last", others, storeError, false, {"failed"}},
        {"the newest one has no probe", others, badProbe, false, {"failed"}},
    };
    const auto imagesOfAnswer = [](const Answer& a) {
        return a.error ? nullptr : imagesOf(a.model, a.count);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer holds a reviewed capture before the two taps.
        reload->onReloadCapture(QUuid::createUuid(), capture);
        // Puts two images in the buffer, so that a failed reload has something to leave alone.
        complete(boost::none, imagesOf("L7", 2));
        const ReloadCapture::ImagesPtr before = buffer;
        ASSERT_TRUE(before);
        events.clear();
        // Drops the completion of the setup load, so that index 0 is the superseded request and
        // index 1 the newest.
        completions.clear();

        // A separate capture object, so announcing it by mistake would read "loaded other".
        auto earlier = std::make_shared<exam::Capture>();
        earlier->id = QUuid::createUuid();
        const QUuid exam = QUuid::createUuid();
        // Created after the setup load, so its announcement is not counted.
        QSignalSpy failed(reload.get(), &ReloadCapture::failed);
        QSignalSpy loaded(reload.get(), &ReloadCapture::captureLoaded);
        reload->onReloadCapture(exam, earlier);
        reload->onReloadCapture(exam, capture);
        ASSERT_EQ(completions.size(), 2u);
        const auto newestImages = imagesOfAnswer(c.newest);
        if (c.newestFirst) {
            completeAt(1, c.newest.error, newestImages);
            completeAt(0, c.superseded.error, imagesOfAnswer(c.superseded));
        } else {
            completeAt(0, c.superseded.error, imagesOfAnswer(c.superseded));
            completeAt(1, c.newest.error, newestImages);
        }

        EXPECT_EQ(events, c.events);
        // One outcome for two requests: the superseded load stays silent even when it fails.
        EXPECT_EQ(failed.count() + loaded.count(), 1);
        if (c.events == newestShown) {
            EXPECT_EQ(loaded.count(), 1);
            EXPECT_EQ(loaded.value(0).value(0).toUuid(), exam);
            // Comparing addresses shows that the buffer points into the loaded record and not to a
            // copy; `newestImages` keeps that record alive for the comparison.
            EXPECT_EQ(buffer.get(), &newestImages->images) << "the newest capture's own list";
        } else {
            EXPECT_EQ(buffer, before) << "a failed reload leaves the buffer as it was";
        }
    }
}

// A clear counts as newer than the load before it, whatever that load then answers: images, an
// error or a model without a probe.
TEST_F(Reloading, AClearSupersedesTheReloadInFlight) {
    struct Case {
        const char* name;
        boost::optional<QString> error;
        QString model;
    };
    const std::vector<Case> cases{{"with images", boost::none, "L7"},
                                  {"with an error", QString("disk gone"), ""},
                                  {"without a probe", boost::none, "X9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        QSignalSpy failed(reload.get(), &ReloadCapture::failed);
        QSignalSpy loaded(reload.get(), &ReloadCapture::captureLoaded);
        reload->onReloadCapture(QUuid::createUuid(), capture);
        // Empties the buffer at once, while the load is still open; this is the single "fill none"
        // expected below.
        reload->onClearBuffer();
        // Completes the latest load, which is this case's own, as the completions of earlier cases
        // stay in the list.
        complete(c.error, c.error ? nullptr : imagesOf(c.model, 3));
        EXPECT_EQ(events, std::vector<std::string>{"fill none"});
        EXPECT_FALSE(buffer);
        EXPECT_EQ(failed.count() + loaded.count(), 0);
    }
}

} // namespace
} // namespace qov
