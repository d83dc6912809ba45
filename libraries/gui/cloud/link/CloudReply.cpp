/*
 * Builds the parts of multipart cloud posts and ties a network reply to a result that completes
 * once. Text and JSON parts are encoded to bytes and go through the same form part function.
 * Connecting a reply first sets up cipher logging and the keeping of its body's start, then the
 * handlers for finishing and for errors. Whichever handler runs first completes the result unless
 * something else already has, and both schedule the reply's deletion.
 */
#include "gui/cloud/link/CloudReply.h"

#include "core/log/Log.h"
#include "gui/cloud/link/ReplyBody.h"

#include <QHttpPart>
#include <QJsonDocument>
#include <QSslConfiguration>

namespace qov::cloud {

void addFormPart(QHttpMultiPart& multipart, const QString& name, const QByteArray& body,
                 const QByteArray& contentType) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name.toUtf8() + '"');
    part.setRawHeader("Content-Type", contentType);
    part.setBody(body);
    multipart.append(part);
}

void addTextPart(QHttpMultiPart& multipart, const QString& name, const QString& text) {
    addFormPart(multipart, name, text.toUtf8(), "text/plain; charset=\"utf-8\"");
}

void addJsonPart(QHttpMultiPart& multipart, const QString& name, const QJsonObject& object) {
    addFormPart(multipart, name, QJsonDocument(object).toJson(QJsonDocument::Compact),
                "application/json");
}

QString describeCipher(const QSslCipher& cipher) {
    // The first call fills %1 to %5 together; each number then takes the lowest place left, so the
    // used bits must come before the supported ones, as in "128 of 256 bits".
    return QStringLiteral("name: %1, protocol: %2, authentication: %3, encryption: %4, key "
                          "exchange: %5, %6 of %7 bits")
        .arg(cipher.name(), cipher.protocolString(), cipher.authenticationMethod(),
             cipher.encryptionMethod(), cipher.keyExchangeMethod())
        .arg(cipher.usedBits())
        .arg(cipher.supportedBits());
}

QString describeCipher(int index, const QSslCipher& cipher) {
    return QStringLiteral("[%1] ").arg(index) + describeCipher(cipher);
}

void logEncryption(QNetworkReply* reply) {
    QObject::connect(
        reply, &QNetworkReply::encrypted, reply,
        [reply] {
            // The level is checked when the signal arrives, not when connecting, so a change made
            // before the handshake counts and no cipher text is built in vain.
            if (!log::isEnabled(log::Level::trace)) {
                return;
            }
            const QSslConfiguration configuration = reply->sslConfiguration();
            const auto ciphers = configuration.ciphers();
            QOV_LOG(trace) << "Negotiated HTTPS connection with " << ciphers.size() << " ciphers";
            for (int i = 0; i < ciphers.size(); ++i) {
                QOV_LOG(trace) << describeCipher(i, ciphers[i]).toStdString();
            }
            QOV_LOG(trace) << "Negotiated HTTPS connection with session cipher: "
                           << describeCipher(configuration.sessionCipher()).toStdString();
        },
        Qt::DirectConnection);
}

void connectReply(QNetworkReply* reply, ResultPtr result, const QStringList& hidden) {
    logEncryption(reply);
    // Set up before the completing handlers, since parsePostError takes the start of the body from
    // bodyStart.
    keepBodyStart(reply);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, result, hidden] {
            // A result completed already (a time-out, a cancel, an error) reads nothing of a
            // reply that may be closed.
            if (!result->isDone()) {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // A reply without a status gives 0 here and so goes to parsePostError, even when
                // Qt reports no error.
                const int code = status.toInt();
                if (reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299) {
                    (*result)(boost::none);
                } else {
                    (*result)(parsePostError(reply, hidden));
                }
            }
            // Deletion is deferred because the reply is still emitting this signal; asking again
            // from the other handler does no harm.
            reply->deleteLater();
        },
        Qt::DirectConnection);
    QObject::connect(
        reply, &QNetworkReply::errorOccurred, reply,
        [reply, result, hidden] {
            // When this handler completes the result, a later finished signal finds it done and
            // only asks for the deletion. A saved document makes parsePostError return none, so
            // even this path can complete without an error.
            if (!result->isDone()) {
                (*result)(parsePostError(reply, hidden));
            }
            reply->deleteLater();
        },
        Qt::DirectConnection);
}

void connectReply(QNetworkReply* reply, std::shared_ptr<const CallbackProgress> progress,
                  ResultPtr result, const QStringList& hidden) {
    connectReply(reply, std::move(result), hidden);
    // The pointer may be null, which leaves out the reports, but the function it points to must
    // not be empty, since it is called unchecked. The connection shares its ownership and keeps it
    // alive.
    if (progress) {
        QObject::connect(
            reply, &QNetworkReply::uploadProgress, reply,
            [progress](qint64 sent, qint64 total) { (*progress)(sent, total); },
            Qt::DirectConnection);
    }
}

} // namespace qov::cloud
