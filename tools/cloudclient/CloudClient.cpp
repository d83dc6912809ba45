#include "tools/cloudclient/CloudClient.h"

#include "core/exam/Share.h"
#include "core/metaqt/JsonRecord.h"
#include "core/thread/AsyncResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <exception>

namespace qov::cloudclient {

namespace {

using Completion =
    AsyncResult<void(const boost::optional<cloud::Error>&, const std::vector<cloud::S3Info>&)>;

QString plain(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

QJsonArray ids(const std::vector<QUuid>& list) {
    QJsonArray array;
    for (const QUuid& id : list) {
        array.append(plain(id));
    }
    return array;
}

QJsonObject shareObject(const exam::Share& share) {
    QJsonObject object;
    QJsonArray captures;
    for (const QString& capture : share.captures) {
        captures.append(capture);
    }
    object.insert("captures", captures);
    if (share.video) {
        object.insert("video",
                      QJsonObject{{"email", share.video->email}, {"title", share.video->title}});
    }
    if (share.publicMessage) {
        object.insert("publicMessage", *share.publicMessage);
    }
    return object;
}

/// The S3 infos of a reply body, read strictly.
std::vector<cloud::S3Info> readInfos(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error("Invalid JSON: " + parseError.errorString().toStdString());
    }
    std::vector<cloud::S3Info> infos;
    json::readAny(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
                  infos, boost::none, true);
    return infos;
}

} // namespace

struct CloudClient::Impl {
    QUrl api;
    QString token;
    int inactivityMs;
    QThread thread;
    QObject anchor; ///< lives in the thread; requests are made there through it
    QNetworkAccessManager* network = nullptr;

    void post(const QString& path, const QJsonObject& body, UploadCallback completion) {
        auto result = std::make_shared<Completion>(std::move(completion));
        QMetaObject::invokeMethod(&anchor,
                                  [this, path, body, result] { send(path, body, result); });
    }

    void send(const QString& path, const QJsonObject& body,
              const std::shared_ptr<Completion>& result) {
        if (api.scheme() != QLatin1String("https")) {
            result->setError(
                cloud::Error{cloud::ErrorType::exceptionOcurred,
                             QStringLiteral("Refusing to call a URL that is not HTTPS")});
            return;
        }
        if (!network) {
            network = new QNetworkAccessManager(&anchor);
        }
        QUrl url = api;
        url.setPath(api.path() + path);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply =
            network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        const int limit = inactivityMs;
        QObject::connect(timer, &QTimer::timeout, reply, [reply, result, limit] {
            result->setError(cloud::Error{
                cloud::ErrorType::operationTimedOut,
                QStringLiteral("No data transferred for %1 seconds").arg(limit / 1000.0)});
            reply->abort();
        });
        const auto restart = [timer] { timer->start(); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
        timer->start(limit);
        const QStringList hidden{token};
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, result, hidden] {
            reply->deleteLater();
            if (result->isDone()) {
                return;
            }
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool ok = reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299;
            if (!ok) {
                if (auto error = cloud::parsePostError(reply, hidden)) {
                    result->setError(error);
                    return;
                }
            }
            try {
                const std::vector<cloud::S3Info> infos = readInfos(reply->readAll());
                (*result)(boost::none, infos);
            } catch (const std::exception& e) {
                result->setError(cloud::Error{cloud::ErrorType::exceptionOcurred,
                                              cloud::redact(QString::fromUtf8(e.what()), hidden)});
            }
        });
    }
};

CloudClient::CloudClient(const QUrl& api, const QString& token, int inactivityMs)
    : impl_(std::make_unique<Impl>()) {
    impl_->api = api;
    impl_->token = token;
    impl_->inactivityMs = inactivityMs;
    impl_->anchor.moveToThread(&impl_->thread);
    impl_->thread.start();
}

CloudClient::~CloudClient() {
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        &impl->anchor,
        [impl] {
            if (impl->network) {
                // Every call still running completes, with the cancelled request's error.
                for (QNetworkReply* reply : impl->network->findChildren<QNetworkReply*>()) {
                    reply->abort();
                }
            }
            delete impl->network;
            impl->network = nullptr;
        },
        Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
}

void CloudClient::checkUpload(const exam::Series& series, UploadCallback completion) {
    impl_->post("/series/" + plain(series.sessionId) + "/check",
                QJsonObject{{"exam", plain(series.examId)}}, std::move(completion));
}

void CloudClient::uploadExam(const std::shared_ptr<const exam::Series>& series,
                             const std::vector<exam::CineRef>& cines,
                             const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                             const std::shared_ptr<const exam::Share>& share,
                             UploadCallback completion) {
    std::vector<QUuid> cineIDs;
    for (const exam::CineRef& cine : cines) {
        cineIDs.push_back(cine.id);
    }
    std::vector<QUuid> raws;
    for (const exam::Capture& capture : series->captures) {
        if (capture.rawData) {
            raws.push_back(capture.id);
        }
    }
    QJsonObject body{{"exam", plain(series->examId)},
                     {"application", series->application},
                     {"probeModel", series->probeModel},
                     {"cines", ids(cineIDs)},
                     {"raws", ids(raws)}};
    body.insert("share", share ? shareObject(*share) : QJsonObject());
    impl_->post("/series/" + plain(series->sessionId), body, std::move(completion));
}

} // namespace qov::cloudclient
