#pragma once

// The error of a cloud operation and its making from a failed network reply.

#include "core/enums/types/CloudEnums.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <boost/optional.hpp>

#include <functional>

namespace qov::cloud {

struct Error {
    ErrorType type = ErrorType::exceptionOcurred;
    QString message;
};

/// The body of a cloud error reply.
struct PostError {
    boost::optional<QString> trace;
    boost::optional<QString> message;
    bool logged = false;
    bool saved = false;
};

/// "<type name>: <message>", the type's number when it has no name.
QString errorString(const Error& error);
Error notSignedIn(const QString& text);
ErrorType networkErrorType(QNetworkReply::NetworkError error);
/// The reply's error type and "<error string>: <body>", with at most 1 KiB of the body.
Error networkError(QNetworkReply* reply, const QByteArray& body);
/// Reads no more of the body than it shows (see ReplyBody.h).
Error networkError(QNetworkReply* reply);
QString postErrorText(const PostError& error);
/// Decodes a cloud error document; throws std::runtime_error naming the failing key.
PostError decodePostError(const QByteArray& json);
/// The error of a reply that failed or finished with a status outside 2xx; none when a
/// cloud error document says the data was saved. Each text of `hidden` reads
/// "[redacted]" in the error and in what is logged. The body is read no further than the
/// error shows, or than a cloud error document may hold (see ReplyBody.h).
boost::optional<Error> parsePostError(QNetworkReply* reply, const QStringList& hidden = {});

/// What a finished reply shows of itself besides its body.
struct ReplyState {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    /// The HTTP status attribute; invalid when the reply has none.
    QVariant status;
};
/// Hands over at most `limit` more bytes of the body's start; bytes handed over are not
/// handed over again.
using ReadBody = std::function<QByteArray(int limit)>;
/// parsePostError's decision over a reply's state and body, without the reply.
boost::optional<Error> replyError(const ReplyState& reply, const ReadBody& readBody,
                                  const QStringList& hidden = {});
/// The text with every occurrence of each hidden text replaced by "[redacted]".
QString redact(QString text, const QStringList& hidden);
/// At most `limit` bytes of the text, cut at a UTF-8 character boundary, " [truncated]"
/// added when cut.
QString cappedBody(const QByteArray& body, int limit = 1024);

} // namespace qov::cloud
