#pragma once

// Form parts of cloud posts and the connection of a network reply to a one-shot result.

#include "core/thread/AsyncResult.h"
#include "gui/cloud/link/CloudError.h"

#include <QByteArray>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSslCipher>
#include <QString>

#include <boost/optional.hpp>

#include <functional>
#include <memory>

namespace qov::cloud {

using Callback = std::function<void(const boost::optional<Error>&)>;
using CallbackProgress = std::function<void(qint64 bytesSent, qint64 bytesTotal)>;
using Result = AsyncResult<void(const boost::optional<Error>&)>;
using ResultPtr = std::shared_ptr<Result>;

void addFormPart(QHttpMultiPart& multipart, const QString& name, const QByteArray& body,
                 const QByteArray& contentType);
void addTextPart(QHttpMultiPart& multipart, const QString& name, const QString& text);
void addJsonPart(QHttpMultiPart& multipart, const QString& name, const QJsonObject& object);

QString describeCipher(const QSslCipher& cipher);
QString describeCipher(int index, const QSslCipher& cipher);
/// Logs the negotiated ciphers (trace level) once the reply is encrypted.
void logEncryption(QNetworkReply* reply);

/// Completes the result once: no error when the reply finishes with a 2xx status, else
/// what parsePostError makes of it (nothing is read once the result is done otherwise, by a
/// time-out or a cancel); the reply deletes itself later, possibly before its `finished`. Only the
/// start of the body is kept as it arrives (`keepBodyStart`). `hidden` texts read "[redacted]" in
/// errors and logs.
void connectReply(QNetworkReply* reply, ResultPtr result, const QStringList& hidden = {});
void connectReply(QNetworkReply* reply, std::shared_ptr<const CallbackProgress> progress,
                  ResultPtr result, const QStringList& hidden = {});

} // namespace qov::cloud
