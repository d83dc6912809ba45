/*
 * Turns a failed network reply into a cloud error. The reply's state is separated from its body,
 * which is fetched through a callback, so the decision needs no reply object and asks only for the
 * bytes it can use. A 400 or 500 status may carry a cloud error document, which is decoded; other
 * failures keep the network error with a capped piece of the body. Hidden texts are replaced in
 * the finished message, and separately in the warning logged for saved data.
 */
#include "gui/cloud/link/CloudError.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "gui/cloud/link/ReplyBody.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>
#include <string>

namespace qov::cloud {

namespace {

// A missing key and a null both give none; a value of another type throws, which makes the whole
// document count as undecodable.
boost::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return boost::none;
    }
    if (!value.isString()) {
        throw std::runtime_error(std::string("Node '") + key + "': expected a string");
    }
    return value.toString();
}

// Unlike the optional texts, a null is refused here, because it is not a boolean.
bool requiredFlag(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        throw std::runtime_error(std::string("Missing node '") + key + "'");
    }
    if (!value.isBool()) {
        throw std::runtime_error(std::string("Node '") + key + "': expected a boolean");
    }
    return value.toBool();
}

} // namespace

QString errorString(const Error& error) {
    const auto name = enums::tryToString(error.type);
    const QString type =
        name ? QString::fromUtf8(*name) : QString::number(static_cast<std::int32_t>(error.type));
    return QStringLiteral("%1: %2").arg(type, error.message);
}

Error notSignedIn(const QString& text) {
    return Error{ErrorType::invalidToken, QStringLiteral("Not signed in") + text};
}

ErrorType networkErrorType(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return ErrorType::hostNotReachable;
    case QNetworkReply::TimeoutError:
        return ErrorType::operationTimedOut;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ProtocolInvalidOperationError:
        return ErrorType::accessDenied;
    case QNetworkReply::ContentNotFoundError:
        return ErrorType::notFound;
    case QNetworkReply::AuthenticationRequiredError:
        return ErrorType::invalidToken;
    default:
        return ErrorType::exceptionOcurred;
    }
}

QString cappedBody(const QByteArray& body, int limit) {
    // The text ends at the first zero byte before the limit is applied, so a long body with an
    // early zero gets no truncation mark.
    int zero = body.indexOf('\0');
    QByteArray text = zero >= 0 ? body.left(zero) : body;
    if (text.size() <= limit) {
        return QString::fromUtf8(text);
    }
    // Here the text is longer than the limit, so text[cut] is in range. With limit 4 and "abcé",
    // five bytes in UTF-8, index 4 is the second byte of "é"; cut drops to 3 and "abc" is kept.
    int cut = limit;
    // Back off continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return QString::fromUtf8(text.left(cut)) + QStringLiteral(" [truncated]");
}

namespace {

Error networkError(const ReplyState& reply, const QByteArray& body) {
    return Error{networkErrorType(reply.error),
                 QStringLiteral("%1: %2").arg(reply.errorString, cappedBody(body))};
}

ReplyState stateOf(QNetworkReply* reply) {
    return {reply->error(), reply->errorString(),
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)};
}

} // namespace

Error networkError(QNetworkReply* reply, const QByteArray& body) {
    return networkError(stateOf(reply), body);
}

Error networkError(QNetworkReply* reply) {
    return networkError(reply, bodyStart(reply, errorBodyBytes));
}

QString postErrorText(const PostError& error) {
    // Saved wins when both flags are set.
    const QString prefix = error.saved    ? QStringLiteral("Saved but with errors: ")
                           : error.logged ? QStringLiteral("Logged but with errors: ")
                                          : QStringLiteral("Failed to save in any form: ");
    return prefix + error.trace.value_or(QString()) + error.message.value_or(QString());
}

PostError decodePostError(const QByteArray& json) {
    // Text that is no JSON object yields an empty object here, so it fails below on the missing
    // "logged".
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    PostError error;
    error.trace = optionalText(object, "trace");
    error.message = optionalText(object, "message");
    error.logged = requiredFlag(object, "logged");
    error.saved = requiredFlag(object, "saved");
    return error;
}

QString redact(QString text, const QStringList& hidden) {
    for (const QString& secret : hidden) {
        // Replacing an empty text would insert the mark throughout the message.
        if (!secret.isEmpty()) {
            text.replace(secret, QStringLiteral("[redacted]"));
        }
    }
    return text;
}

boost::optional<Error> parsePostError(QNetworkReply* reply, const QStringList& hidden) {
    return replyError(
        stateOf(reply), [reply](int limit) { return bodyStart(reply, limit); }, hidden);
}

namespace {

boost::optional<Error> decideReplyError(const ReplyState& reply, const ReadBody& readBody,
                                        const QStringList& hidden) {
    const QVariant& statusAttribute = reply.status;
    bool isInt = false;
    const int status = statusAttribute.toInt(&isInt);
    // Only 400 and 500 are examined for an error document. A 404, for instance, is reported from
    // the network error alone, with the start of its body.
    if (!statusAttribute.isValid() || !isInt || (status != 400 && status != 500)) {
        // Qt reports no error for some statuses outside 2xx, such as a redirect that is not
        // followed. There is no error to describe then, so the message names the status.
        if (reply.error == QNetworkReply::NoError && statusAttribute.isValid() &&
            (status < 200 || status > 299)) {
            return Error{ErrorType::exceptionOcurred,
                         QStringLiteral("Unexpected HTTP status %1: %2")
                             .arg(status)
                             .arg(cappedBody(readBody(errorBodyBytes)))};
        }
        return networkError(reply, readBody(errorBodyBytes));
    }
    // The one extra byte tells a body that just fills the limit from one that exceeds it.
    const QByteArray body = readBody(errorDocumentBytes + 1);
    if (body.size() > errorDocumentBytes) {
        return networkError(reply, body); // too long to be a cloud error document
    }
    QJsonParseError parseError;
    // This parse only checks the syntax, because decodePostError would take malformed text for an
    // empty object and report a missing key instead.
    QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return networkError(reply, body);
    }
    try {
        const PostError decoded = decodePostError(body);
        // Saved data counts as success: the caller gets no error, and the trace and message
        // survive only in this warning.
        if (decoded.saved) {
            QOV_LOG(warn) << redact(postErrorText(decoded), hidden).toStdString();
            return boost::none;
        }
        return Error{decoded.logged ? ErrorType::loggedWithError : ErrorType::serverError,
                     postErrorText(decoded)};
    } catch (const std::runtime_error& error) {
        // A document with a missing flag or a wrongly typed value falls back to the plain network
        // error, so the caller still gets one.
        QOV_LOG(error) << "Failed to parse cloud error reponse: " << error.what();
        return networkError(reply, body);
    }
}

} // namespace

boost::optional<Error> replyError(const ReplyState& reply, const ReadBody& readBody,
                                  const QStringList& hidden) {
    // The errors come back unredacted from each branch; replacing the hidden texts here covers
    // them all in one place.
    auto error = decideReplyError(reply, readBody, hidden);
    if (error) {
        error->message = redact(error->message, hidden);
    }
    return error;
}

} // namespace qov::cloud
