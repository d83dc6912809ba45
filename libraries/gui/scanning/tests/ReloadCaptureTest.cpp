#include "gui/scanning/ReloadCapture.h"

#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "resources/Resources.h"

#include <QObject>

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
        queue = FunctionQueue::create(&target);
        reload = std::make_unique<ReloadCapture>(
            [this](const QUuid& examID, const QUuid& captureID, int third,
                   ReloadCapture::Completion completion) {
                asked.push_back(examID.toString().toStdString() + " " +
                                captureID.toString().toStdString() + " " + std::to_string(third));
                if (!loaderThrows.empty()) {
                    throw std::runtime_error(loaderThrows);
                }
                completions.push_back(std::move(completion));
            },
            [this](ReloadCapture::ImagesPtr images) {
                events.push_back(images ? "fill " + std::to_string(images->size()) : "fill none");
                buffer = images;
            },
            queue);
        QObject::connect(reload.get(), &ReloadCapture::failed,
                         [this] { events.push_back("failed"); });
        QObject::connect(reload.get(), &ReloadCapture::captureLoaded,
                         [this](QUuid, CapturePtr loaded, ReloadCapture::ProbePtr probe) {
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
        const auto completion = completions.back();
        std::thread([&] { completion(error, images); }).join();
        test::drainEvents();
    }

    static patient::LoadedImagesPtr imagesOf(const QString& model, std::size_t count) {
        std::vector<LoadedImage> images;
        for (std::size_t i = 0; i < count; ++i) {
            images.emplace_back(0, nullptr, 0, nullptr, nullptr);
        }
        return std::make_shared<const patient::LoadedImages>(
            NamedOptionalText(model, "SN1", boost::none), std::move(images),
            std::map<QString, QByteArray>(), std::map<QString, QByteArray>());
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    std::vector<std::string> asked;
    std::string loaderThrows;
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
    std::weak_ptr<const patient::LoadedImages> record;
    {
        auto images = imagesOf("L7", 3);
        record = images;
        complete(boost::none, std::move(images));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"fill 3", "loaded capture probe"}));
    // The buffer's list keeps the whole record alive.
    EXPECT_FALSE(record.expired());
    buffer.reset();
    EXPECT_TRUE(record.expired());
}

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
    EXPECT_EQ(errors[1].rfind("Failed to load probe ../L7: ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2].rfind("Failed to load probe X9: ", 0), 0u) << errors[2];
    EXPECT_EQ(errors[3], "Failed to reload capture " + capture->id.toString().toStdString() +
                             " from exam " + exam.toString().toStdString() + ": store closed");
}

TEST_F(Reloading, ClearingEmptiesTheBufferAndALateLoadIsDropped) {
    reload->onClearBuffer();
    EXPECT_EQ(events, std::vector<std::string>{"fill none"});
    reload->onReloadCapture(QUuid::createUuid(), capture);
    const auto completion = completions.back();
    reload.reset();
    completion(boost::none, imagesOf("L7", 1));
    test::drainEvents();
    EXPECT_EQ(events, std::vector<std::string>{"fill none"});
}

} // namespace
} // namespace qov
