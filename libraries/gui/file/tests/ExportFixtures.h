#pragma once

// Stub images, a stub drawing in known colours and a recorder of export callbacks.

#include "gui/file/ExportTypes.h"

#include <boost/optional/optional_io.hpp>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qov::file::testing {

/// The colour the stub draws for colour index i (the image's bounds' x).
inline QColor stubColour(int i) {
    static const QColor colours[] = {Qt::black, Qt::red, Qt::green, Qt::blue, Qt::white};
    return colours[i % 5];
}

/// An image of capture `id` stamped `stamp` ns that the stub draws in stubColour(colour).
inline process::CaptureImage stubImage(const QUuid& id, std::uint64_t stamp, int colour) {
    return process::CaptureImage(nullptr, QRect(colour, 0, 1, 1), exam::Device{}, QUuid(), id,
                                 stamp, StoredReplay{}, {}, {}, {}, false);
}

inline CaptureImagesPtr stubImages(const QUuid& id, const std::vector<std::uint64_t>& stamps,
                                   const std::vector<int>& colours = {}) {
    auto images = std::make_shared<std::vector<process::CaptureImage>>();
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        images->push_back(
            stubImage(id, stamps[i], i < colours.size() ? colours[i] : static_cast<int>(i) + 1));
    }
    return images;
}

/// Draws the colour of the image; remembers each call's overlay choices and header flag.
struct StubRender {
    struct Call {
        int colour;
        int choices;
        bool withHeader;
    };

    RenderImage function() {
        return [this](const process::CaptureImage& image, const QSize& size,
                      const process::OverlayChoices& choices, bool withHeader) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.push_back({image.bounds.x(), static_cast<int>(choices), withHeader});
            }
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(stubColour(image.bounds.x()));
            return picture;
        };
    }

    std::vector<Call> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

/// The results and progress reports of requests, in the order they came.
class Recorder {
public:
    using Result = boost::optional<std::string>;

    upload::CallbackPtr callback() {
        return std::make_shared<const std::function<void(const Result&)>>([this](const Result& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(r);
            events_.push_back(r ? "failed: " + *r : std::string("done"));
            changed_.notify_all();
        });
    }

    upload::ProgressCallbackPtr progress() {
        return std::make_shared<const std::function<void(long long, long long)>>(
            [this](long long done, long long total) {
                std::lock_guard<std::mutex> lock(mutex_);
                reports_.emplace_back(done, total);
                events_.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
            });
    }

    /// Waits, with a generous bound, until `n` results came.
    std::vector<Result> waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool came =
            changed_.wait_for(lock, std::chrono::seconds(60), [&] { return results_.size() >= n; });
        EXPECT_TRUE(came) << "only " << results_.size() << " of " << n << " results";
        return results_;
    }

    std::vector<std::pair<long long, long long>> reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    std::vector<std::pair<long long, long long>> reports_;
    std::vector<std::string> events_;
};

/// Points the home and pictures folders into a temporary folder while it lives.
class TemporaryHome {
public:
    TemporaryHome() : previous_(qgetenv("HOME")) {
        qputenv("HOME", dir_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        QStandardPaths::setTestModeEnabled(true);
    }
    ~TemporaryHome() { qputenv("HOME", previous_); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace qov::file::testing
