#pragma once

// Downloads URLs into files one at a time, in the order requested, each with an inactivity
// time-out.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QNetworkReply;

namespace qov::cloud {

class DownloadManager : public QObject {
    Q_OBJECT

public:
    using Progress = std::shared_ptr<std::function<void(double fraction)>>;
    using Done = std::shared_ptr<std::function<void(bool ok)>>;

    struct Request {
        QUrl url;
        QString filePath;
        int timeoutMs = 0;
        Progress progress;
        Done done;
    };

    explicit DownloadManager(QObject* parent = nullptr);

    void download(const QUrl& url, const QString& filePath, int timeoutMs);
    void download(const QUrl& url, const QString& filePath, int timeoutMs, Done done);
    void download(const QUrl& url, const QString& filePath, int timeoutMs, Progress progress,
                  Done done);
    /// Aborts the running transfer and drops the waiting requests; each of them fails
    /// (done(false), downloadFailed), the running one first, the others in request order.
    void cancelAll();

signals:
    void downloadSucceeded(QUrl url, QString filePath);
    void downloadFailed(QUrl url);

private:
    void startNext();

    QNetworkAccessManager manager_;
    std::deque<Request> queue_;
    std::vector<QNetworkReply*> running_;
};

} // namespace qov::cloud
