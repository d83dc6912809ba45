#include "gui/cloud/transfer/S3.h"

#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpMultiPart>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qov::cloud {

namespace {

const QString md5Failure =
    QStringLiteral("Failed to calculated MD5 or seek to beginning of image device");

/// The Base64 MD5 of the device's bytes, the device rewound; none when either fails.
boost::optional<QByteArray> md5Of(QIODevice& device) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&device) || !device.seek(0)) {
        return boost::none;
    }
    return hash.result().toBase64();
}

Error cancelledError() {
    return Error{ErrorType::exceptionOcurred, QStringLiteral("Upload cancelled")};
}

class QtS3 : public S3 {
public:
    explicit QtS3(int inactivityMs)
        : inactivityMs_(inactivityMs), lanesParent_(new QObject),
          queue_(FunctionQueue::create(lanesParent_)),
          closing_(std::make_shared<std::atomic<bool>>(false)) {
        lanesParent_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, lanesParent_, &QObject::deleteLater);
        thread_.start(QThread::InheritPriority);
    }

    ~QtS3() override {
        // The lanes go with their parent at the thread's end, and their replies with them:
        // what moves is aborted, what waits is dropped.
        closing_->store(true);
        thread_.quit();
        thread_.wait();
        queue_.reset();
    }

    using S3::postFile;
    using S3::postImages;

    void postFile(const QString& path, S3InfoPtr info, ProgressPtr progress, ResultPtr result,
                  const QUuid& group) override {
        queue_->post([this, path, info, progress, result, group] {
            if (refuseScheme(*info, *result)) {
                return;
            }
            queuePost(Waiting{
                [path, result]() -> std::unique_ptr<QIODevice> {
                    auto file = std::make_unique<QFile>(path);
                    if (!file->open(QIODevice::ReadOnly)) {
                        (*result)(Error{
                            ErrorType::exceptionOcurred,
                            QStringLiteral("Cannot open file for uploading to cloud: ") + path});
                        return nullptr;
                    }
                    return file;
                },
                info, progress, result, group});
        });
    }

    void postImages(const QUuid& id, patient::LoadedImagesPtr images, S3InfoPtr info,
                    ProgressPtr progress, ResultPtr result, const QUuid& group) override {
        queue_->post([this, id, images, info, progress, result, group] {
            if (refuseScheme(*info, *result)) {
                return;
            }
            queuePost(Waiting{[id, images, result]() -> std::unique_ptr<QIODevice> {
                                  try {
                                      return makeImageDevice(id, images);
                                  } catch (const std::runtime_error& error) {
                                      (*result)(
                                          Error{ErrorType::exceptionOcurred,
                                                QStringLiteral("Failed to create image device: ") +
                                                    QString::fromUtf8(error.what())});
                                      return nullptr;
                                  }
                              },
                              info, progress, result, group});
        });
    }

    void cancel(const QUuid& group) override {
        if (!group.isNull()) {
            queue_->post([this, group] { cancelGroup(group); });
        }
    }

private:
    /// A post waiting for a connection: its body is made only when its turn comes.
    struct Waiting {
        /// The body, or none once the result has been completed with the failure.
        std::function<std::unique_ptr<QIODevice>()> body;
        S3InfoPtr info;
        ProgressPtr progress;
        ResultPtr result;
        QUuid group;
    };

    /// A post on its lane: the reply and the result the reply completes.
    struct Moving {
        QUuid group;
        /// Null once deleted, which may come before the lane is back.
        QPointer<QNetworkReply> reply;
        ResultPtr result;
    };

    /// The posts of one host and port, and the lanes they move on. A lane is a network
    /// manager of its own carrying one post at a time: Qt queues a request per manager and
    /// host, and fails what waits there with a connection it gives up, even a request only
    /// waiting for another connection's handshake. Alone on its manager, a post waits for no
    /// other's connection and fails with none but its own.
    struct Host {
        std::deque<Waiting> waiting;
        /// Lanes that no post holds.
        std::vector<QNetworkAccessManager*> freeLanes;
        int lanes = 0;
        /// The post each held lane carries.
        std::map<QNetworkAccessManager*, Moving> moving;
    };

    // As many connections as Qt Network opens to one host.
    static constexpr int lanesPerHost = 6;

    static QUrl urlOf(const S3Info& info) { return QUrl(info.url, QUrl::TolerantMode); }

    static QString hostOf(const S3Info& info) {
        const QUrl url = urlOf(info);
        return url.host() + QLatin1Char(':') + QString::number(url.port(443));
    }

    static bool refuseScheme(const S3Info& info, Result& result) {
        if (urlOf(info).scheme() == QLatin1String("https")) {
            return false;
        }
        result(Error{ErrorType::exceptionOcurred,
                     QStringLiteral("Refusing to upload to a URL that is not HTTPS")});
        return true;
    }

    void queuePost(Waiting waiting) {
        const QString host = hostOf(*waiting.info);
        hosts_[host].waiting.push_back(std::move(waiting));
        startWaiting(host);
    }

    /// Posts the host's waiting posts, in the order asked, while it has a free connection.
    void startWaiting(const QString& key) {
        Host& host = hosts_[key];
        while (!closing_->load() && !host.waiting.empty() &&
               (!host.freeLanes.empty() || host.lanes < lanesPerHost)) {
            const Waiting next = std::move(host.waiting.front());
            host.waiting.pop_front();
            std::unique_ptr<QIODevice> device = next.body();
            if (!device) {
                continue;
            }
            if (host.freeLanes.empty()) {
                host.freeLanes.push_back(new QNetworkAccessManager(lanesParent_));
                ++host.lanes;
            }
            QNetworkAccessManager* lane = host.freeLanes.back();
            Moving moving = post(*lane, std::move(device), next.info, next.progress, next.result);
            if (!moving.reply) {
                continue;
            }
            host.freeLanes.pop_back();
            moving.group = next.group;
            holdLane(key, lane, moving.reply.data());
            host.moving.emplace(lane, std::move(moving));
        }
    }

    /// The lane comes back once, at the first end of its reply: its `finished`, or its
    /// destruction without one (a reply deleted after an error, before Qt's `finished`).
    void holdLane(const QString& key, QNetworkAccessManager* lane, QNetworkReply* reply) {
        auto held = std::make_shared<bool>(true);
        auto giveBack = [this, key, lane, held] {
            if (std::exchange(*held, false)) {
                freeLane(key, lane);
            }
        };
        QObject::connect(reply, &QNetworkReply::finished, lanesParent_, giveBack);
        // Taken after the deletion is over, so that the lane is not posted on from inside
        // it; at the uploader's end nothing comes back.
        QObject::connect(reply, &QObject::destroyed, lanesParent_,
                         [parent = lanesParent_, closing = closing_, giveBack] {
                             if (!closing->load()) {
                                 QMetaObject::invokeMethod(parent, giveBack, Qt::QueuedConnection);
                             }
                         });
    }

    void freeLane(const QString& key, QNetworkAccessManager* lane) {
        Host& host = hosts_[key];
        host.moving.erase(lane);
        host.freeLanes.push_back(lane);
        startWaiting(key);
    }

    void cancelGroup(const QUuid& group) {
        for (auto& [key, host] : hosts_) {
            std::deque<Waiting> kept;
            std::vector<ResultPtr> dropped;
            for (Waiting& waiting : host.waiting) {
                if (waiting.group == group) {
                    dropped.push_back(std::move(waiting.result));
                } else {
                    kept.push_back(std::move(waiting));
                }
            }
            host.waiting.swap(kept);
            std::vector<QPointer<QNetworkReply>> aborted;
            for (auto& [lane, moving] : host.moving) {
                if (moving.group == group) {
                    dropped.push_back(moving.result);
                    aborted.emplace_back(moving.reply);
                }
            }
            for (const ResultPtr& result : dropped) {
                (*result)(cancelledError());
            }
            // Each abort ends its reply, whose lane then carries what waits.
            for (const QPointer<QNetworkReply>& reply : aborted) {
                if (reply) {
                    reply->abort();
                }
            }
        }
    }

    /// The post on its lane; no reply when it failed before sending (the result then
    /// completed).
    Moving post(QNetworkAccessManager& manager, std::unique_ptr<QIODevice> device,
                const S3InfoPtr& info, const ProgressPtr& progress, const ResultPtr& result) {
        QNetworkRequest request(urlOf(*info));
        auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        addTextPart(*multipart, QStringLiteral("Policy"), info->policy);
        addTextPart(*multipart, QStringLiteral("key"), info->key);
        addTextPart(*multipart, QStringLiteral("X-Amz-Date"), info->date);
        addTextPart(*multipart, QStringLiteral("X-Amz-Signature"), info->signature);
        addTextPart(*multipart, QStringLiteral("X-Amz-Credential"), info->credential);
        addTextPart(*multipart, QStringLiteral("X-Amz-Algorithm"), info->algorithm);
        const auto md5 = md5Of(*device);
        if (!md5) {
            (*result)(Error{ErrorType::exceptionOcurred, md5Failure});
            return {};
        }
        addFormPart(*multipart, QStringLiteral("Content-MD5"), *md5,
                    "text/plain; charset=\"utf-8\"");
        QHttpPart body;
        body.setRawHeader("Content-Disposition", "form-data; name=\"file\"");
        body.setBodyDevice(device.get());
        multipart->append(body);
        device.release()->setParent(multipart.get());

        QNetworkReply* reply = manager.post(request, multipart.get());
        multipart.release()->setParent(reply);

        // Completions stop once the uploader is closing.
        const auto closing = closing_;
        auto inner =
            std::make_shared<Result>([closing, result](const boost::optional<Error>& error) {
                if (!closing->load()) {
                    (*result)(error);
                }
            });
        auto innerProgress = std::make_shared<const CallbackProgress>(
            [closing, progress](qint64 sent, qint64 total) {
                if (progress && !closing->load()) {
                    (*progress)(sent, total);
                }
            });
        connectReply(reply, innerProgress, inner,
                     {info->signature, info->credential, info->policy});

        // Started only now that the post has a connection of its own to move on.
        auto* inactivity = new QTimer(reply);
        inactivity->setSingleShot(true);
        const int seconds = inactivityMs_ / 1000;
        QObject::connect(inactivity, &QTimer::timeout, reply, [reply, inner, seconds] {
            (*inner)(Error{ErrorType::operationTimedOut,
                           QStringLiteral("No data transferred for %1 seconds").arg(seconds)});
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, inactivity,
                         [inactivity] { inactivity->start(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, inactivity,
                         [inactivity] { inactivity->start(); });
        QObject::connect(reply, &QNetworkReply::finished, inactivity,
                         [inactivity] { inactivity->stop(); });
        inactivity->start(inactivityMs_);
        return Moving{QUuid(), reply, inner};
    }

    const int inactivityMs_;
    QThread thread_;
    /// Parent of the lanes, on the uploader's thread.
    QObject* lanesParent_;
    std::unique_ptr<FunctionQueue> queue_;
    std::shared_ptr<std::atomic<bool>> closing_;
    /// On the uploader's thread; what still waits at the end is dropped unrun.
    std::map<QString, Host> hosts_;
};

} // namespace

std::unique_ptr<S3> createS3(int inactivityMs) {
    return std::make_unique<QtS3>(inactivityMs);
}

QByteArray makeBoundary() {
    return "boundary_.oOo._" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

void writeHttpBody(const QString& path, QIODevice* device, const QByteArray& boundary,
                   const S3Info& info) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        throw std::runtime_error("Failed to open file for writing at " + path.toStdString());
    }
    const auto md5 = md5Of(*device);
    if (!md5) {
        throw std::runtime_error(md5Failure.toStdString());
    }
    const QByteArray crlf = "\r\n";
    QByteArray head = "--" + boundary + crlf;
    const std::pair<const char*, QByteArray> fields[] = {
        {"Policy", info.policy.toUtf8()},
        {"key", info.key.toUtf8()},
        {"X-Amz-Date", info.date.toUtf8()},
        {"X-Amz-Signature", info.signature.toUtf8()},
        {"X-Amz-Credential", info.credential.toUtf8()},
        {"X-Amz-Algorithm", info.algorithm.toUtf8()},
        {"Content-MD5", *md5},
    };
    for (const auto& [name, value] : fields) {
        head += QByteArray("Content-Disposition: form-data; name=\"") + name + "\"" + crlf + crlf +
                value + crlf + "--" + boundary + crlf;
    }
    head += "Content-Disposition: form-data; name=\"file\"" + crlf +
            "Content-Type: application/octet-stream" + crlf + crlf;
    const QByteArray tail = crlf + "--" + boundary + "--";
    const qint64 size = device->size();
    const qint64 total = head.size() + size + tail.size();
    if (!file.resize(total)) {
        throw std::runtime_error("Failed to resize file to " + std::to_string(total) + " bytes");
    }
    uchar* map = total > 0 ? file.map(0, total) : nullptr;
    if (!map) {
        throw std::runtime_error("Failed to memmap file of " + std::to_string(total) + " bytes");
    }
    std::memcpy(map, head.constData(), static_cast<std::size_t>(head.size()));
    const qint64 read =
        size > 0 ? device->read(reinterpret_cast<char*>(map + head.size()), size) : 0;
    if (read != size) {
        file.unmap(map);
        throw std::runtime_error("Only read " + std::to_string(std::max<qint64>(read, 0)) + " of " +
                                 std::to_string(size) + " bytes");
    }
    std::memcpy(map + head.size() + size, tail.constData(), static_cast<std::size_t>(tail.size()));
    if (!file.unmap(map)) {
        QOV_LOG(error) << "Failed to unmap " << total << " bytes";
    }
}

} // namespace qov::cloud
