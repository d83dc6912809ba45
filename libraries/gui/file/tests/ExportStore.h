#pragma once

// The test exam store with the two operations export asks of it, answered on a thread of
// its own: loaded images per capture (the flag true) and full paths per raw file name, or
// scripted errors.

#include "core/thread/ThreadPool.h"
#include "gui/exammodels/testing/FakeStorage.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qov::file::testing {

class ExportStore : public test::FakeStorage {
public:
    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool flag,
                    ImagesDone done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back("loadImages " + text(examID) + " " +
                            (ids.size() == 1 ? text(ids.front()) : "?") +
                            (flag ? " true" : " false"));
        patient::MaybeError error;
        const auto failing = loadErrors_.find(ids.empty() ? QUuid() : ids.front());
        if (failing != loadErrors_.end()) {
            error = failing->second;
        } else if (!flag) {
            // The store reads the ids as cines then: this one answers for captures only.
            error = QStringLiteral("No capture images for cine ids");
        }
        const std::vector<patient::LoadedImagesPtr> images(
            ids.size(), std::make_shared<const patient::LoadedImages>());
        boost::asio::post(pool_.context(), [done, error, images] {
            done(error, error ? std::vector<patient::LoadedImagesPtr>() : images);
        });
    }

    void filePath(const QString& fileName, PathDone done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back("filePath " + fileName.toStdString());
        const auto path = paths_.find(fileName);
        patient::MaybeError error;
        QString full;
        if (path == paths_.end()) {
            error = QStringLiteral("no such file");
        } else {
            full = path->second;
        }
        boost::asio::post(pool_.context(), [done, error, full] { done(error, full); });
    }

    void failLoad(const QUuid& captureID, const QString& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        loadErrors_[captureID] = error;
    }
    void setPath(const QString& fileName, const QString& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_[fileName] = path;
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    static std::string text(const QUuid& id) { return id.toString().toStdString(); }

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::map<QUuid, QString> loadErrors_;
    std::map<QString, QString> paths_;
    ThreadPool pool_{1};
};

} // namespace qov::file::testing
