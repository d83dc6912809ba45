/*
 * Builds the inputs of an upload test and collects its result across threads. infoFor fills a form
 * with recognisable values, writeFile puts a payload on disk, and Outcome hands the uploader two
 * callbacks that write its fields under one mutex while the test polls through wait. Both
 * callbacks hold a bare pointer to their Outcome, so it must stay in place until neither can run
 * any more.
 */
#pragma once

// What the uploader's tests post and how they record each post's outcome.

#include "core/testsupport/WaitUntil.h"
#include "gui/cloud/transfer/S3.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace qov::cloud::s3test {

inline S3InfoPtr infoFor(const QString& url) {
    auto info = std::make_shared<S3Info>();
    info->url = url;
    info->date = "20260101T000000Z";
    info->credential = "CRED-secret-credential";
    info->algorithm = "AWS4-HMAC-SHA256";
    info->signature = "SIG-secret-signature";
    info->key = "uploads/0123";
    info->policy = "POLICY-secret-policy";
    return info;
}

/// The outcome of one post, recorded from the uploader's thread.
struct Outcome {
    // Mutable, so that the const readers can lock it.
    mutable std::mutex mutex;
    bool done = false;
    boost::optional<Error> error;
    QThread* thread = nullptr;
    std::vector<std::pair<qint64, qint64>> progress;
    QThread* progressThread = nullptr;

    ResultPtr result() {
        return std::make_shared<Result>([this](const boost::optional<Error>& e) {
            const std::lock_guard<std::mutex> lock(mutex);
            error = e;
            thread = QThread::currentThread();
            // Stored under the same lock as the error and thread, so a test that sees done also
            // sees both.
            done = true;
        });
    }
    ProgressPtr progressFunction() {
        return std::make_shared<const CallbackProgress>([this](qint64 sent, qint64 total) {
            const std::lock_guard<std::mutex> lock(mutex);
            progress.emplace_back(sent, total);
            progressThread = QThread::currentThread();
        });
    }
    // Each poll takes and releases the lock, which lets the callbacks in between.
    bool wait(std::chrono::milliseconds limit = test::patience) {
        return test::waitUntil([this] { return isDone(); }, limit);
    }
    bool isDone() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
    std::size_t progressCount() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return progress.size();
    }
};

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open marks the test as failed but still returns the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace qov::cloud::s3test
