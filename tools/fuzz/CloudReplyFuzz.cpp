// libFuzzer entry for the replies of cloud and object-store peers that end in an error. The
// input gives the reply's network error and HTTP status, up to three secret texts of the
// transfer (as the S3 uploader hides its authorisation) and the body, which the decision reads
// as a reply hands it out. The error's text holds at most a capped start of the body, cut at
// a character boundary, and never a secret; a cloud error document decodes or throws
// std::runtime_error.

#include "Input.h"
#include "gui/cloud/link/CloudError.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

constexpr QNetworkReply::NetworkError networkErrors[] = {
    QNetworkReply::NoError,
    QNetworkReply::ConnectionRefusedError,
    QNetworkReply::HostNotFoundError,
    QNetworkReply::TimeoutError,
    QNetworkReply::OperationCanceledError,
    QNetworkReply::SslHandshakeFailedError,
    QNetworkReply::ContentAccessDenied,
    QNetworkReply::ContentNotFoundError,
    QNetworkReply::AuthenticationRequiredError,
    QNetworkReply::ProtocolInvalidOperationError,
    QNetworkReply::InternalServerError,
    QNetworkReply::UnknownContentError,
};

/// A secret the redaction must catch: one that the replacement text cannot hold.
bool checkable(const QString& secret) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9+/=_-]{8,}$"));
    return shape.match(secret).hasMatch();
}

void checkCapped(const QByteArray& body) {
    const QString capped = cloud::cappedBody(body);
    const int zero = body.indexOf('\0');
    const QByteArray text = zero >= 0 ? body.left(zero) : body;
    const QString whole = QString::fromUtf8(text);
    const QString marker = QStringLiteral(" [truncated]");
    if (text.size() <= 1024) {
        check(capped == whole);
        return;
    }
    check(capped.endsWith(marker));
    const QString kept = capped.left(capped.size() - marker.size());
    check(kept.toUtf8().size() <= 1024 * 3);
    // Text that was valid UTF-8 is cut between characters, never inside one.
    if (whole.toUtf8() == text) {
        check(whole.startsWith(kept));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    cloud::ReplyState reply;
    reply.error = networkErrors[in.byte() % std::size(networkErrors)];
    reply.errorString =
        QStringLiteral("Error transferring https://cloud.invalid/x - server replied");
    const std::uint8_t statusKind = in.byte();
    const std::uint16_t status = in.u16();
    if (statusKind % 3 == 1) {
        reply.status = QVariant(int(status));
    } else if (statusKind % 3 == 2) {
        reply.status = QVariant(QString::number(status) + QLatin1Char('x'));
    }
    QStringList hidden;
    const int secrets = in.byte() % 4;
    for (int i = 0; i < secrets; ++i) {
        hidden << QString::fromUtf8(in.line());
    }
    const QByteArray body = in.rest();
    int read = 0;
    const auto readBody = [&body, &read](int limit) {
        const QByteArray part = body.mid(read, std::max(limit, 0));
        read += part.size();
        return part;
    };

    const auto error = cloud::replyError(reply, readBody, hidden);
    check(read <= 64 * 1024 + 1);
    if (error) {
        for (const QString& secret : hidden) {
            check(!checkable(secret) || !error->message.contains(secret));
        }
        (void)cloud::errorString(*error);
    }
    checkCapped(body);
    try {
        (void)cloud::postErrorText(cloud::decodePostError(body));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
