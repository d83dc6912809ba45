/*
 * Fetches https URLs into files with one transfer at a time. The longest download() appends a
 * Request to queue_ and calls startNext(), which starts a request only while running_ is empty.
 * The reply's finished handler settles the result, tells the caller, frees the slot and calls
 * startNext() again. Callbacks may call download() themselves, so the order of the steps around
 * them matters.
 */
#include "gui/cloud/transfer/DownloadManager.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace qov::cloud {

DownloadManager::DownloadManager(QObject* parent) : QObject(parent) {}

void DownloadManager::download(const QUrl& url, const QString& filePath, int timeoutMs) {
    download(url, filePath, timeoutMs, nullptr, nullptr);
}

void DownloadManager::download(const QUrl& url, const QString& filePath, int timeoutMs, Done done) {
    download(url, filePath, timeoutMs, nullptr, std::move(done));
}

void DownloadManager::download(const QUrl& url, const QString& filePath, int timeoutMs,
                               Progress progress, Done done) {
    queue_.push_back(Request{url, filePath, timeoutMs, std::move(progress), std::move(done)});
    startNext();
}

void DownloadManager::cancelAll() {
    // Taken first: a completion may queue a new download, which is not cancelled.
    std::deque<Request> dropped;
    dropped.swap(queue_);
    // A copy, because abort() emits finished before it returns and that handler erases the reply
    // from running_.
    const std::vector<QNetworkReply*> running = running_;
    for (QNetworkReply* reply : running) {
        if (reply->isRunning()) {
            reply->abort();
        }
    }
    // Every waiting request ends as a failed download too, so no caller waits for ever.
    for (const Request& request : dropped) {
        if (request.done) {
            (*request.done)(false);
        }
        emit downloadFailed(request.url);
    }
}

void DownloadManager::startNext() {
    while (!queue_.empty() && running_.empty()) {
        // Copied and popped before a callback runs: a done that calls download() re-enters
        // startNext(), which must not meet this request again.
        const Request request = queue_.front();
        queue_.pop_front();
        auto file = std::make_unique<QFile>(request.filePath);
        // Only https is fetched; another scheme fails like a target that cannot be opened,
        // leaving the target untouched.
        if (request.url.scheme() != QLatin1String("https") || !file->open(QIODevice::WriteOnly)) {
            if (request.done) {
                (*request.done)(false);
            }
            emit downloadFailed(request.url);
            continue;
        }

        manager_.clearAccessCache();
        QNetworkReply* reply = manager_.get(QNetworkRequest(request.url));
        running_.push_back(reply);
        // The signals report the URL as requested; reply->url() can differ after a redirect.
        reply->setProperty("url", request.url);
        QFile* target = file.release();
        target->setParent(reply);

        connect(reply, &QNetworkReply::readyRead, target, [reply, target] {
            const QByteArray bytes = reply->readAll();
            // remove() also closes the file, so after a short write the isOpen() test in the
            // finished handler fails.
            if (target->write(bytes) < bytes.size()) {
                target->remove();
                reply->abort();
            }
        });
        if (request.progress) {
            const Progress progress = request.progress;
            connect(
                reply, &QNetworkReply::downloadProgress, reply,
                [progress](qint64 received, qint64 total) {
                    (*progress)(static_cast<double>(received) / static_cast<double>(total));
                },
                Qt::DirectConnection);
        }
        auto* idle = new QTimer(reply);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, reply, [reply, target] {
            target->remove();
            reply->abort();
        });
        // Progress restarts the countdown with the interval of the first start(). With timeoutMs
        // 30000, a ten-minute transfer goes on while the gaps between progress reports stay under
        // 30 seconds.
        connect(reply, &QNetworkReply::downloadProgress, idle, [idle] { idle->start(); });
        idle->start(request.timeoutMs);

        const Done done = request.done;
        connect(reply, &QNetworkReply::finished, this, [this, reply, target, idle, done] {
            idle->stop();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The status is tested on its own: a reply that ends with 304, for example, counts as
            // a failure.
            const bool ok = reply->error() == QNetworkReply::NoError && target->isOpen() &&
                            status >= 200 && status <= 299;
            // The file is complete and closed before anyone hears of it; a failure leaves
            // no partial file behind.
            if (ok) {
                target->close();
            } else if (target->exists()) {
                target->remove();
            }
            if (done) {
                (*done)(ok);
            }
            // Erased after done but before the signals: a download queued inside done waits for
            // the slot, while one queued by a signal's receiver can start at once.
            running_.erase(std::remove(running_.begin(), running_.end(), reply), running_.end());
            const QUrl url = reply->property("url").toUrl();
            if (ok) {
                emit downloadSucceeded(url, target->fileName());
            } else {
                emit downloadFailed(url);
            }
            startNext();
            reply->deleteLater();
        });
    }
}

} // namespace qov::cloud

#include "moc_DownloadManager.cpp"
