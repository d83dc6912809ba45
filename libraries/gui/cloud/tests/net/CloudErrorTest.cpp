/*
 * Tests how HTTP replies become cloud errors, using a local peer that plays back prepared answers
 * to real requests. Each answer is queued first, then a POST is sent and connectReply completes a
 * Result whose callback hands the outcome to the test. The cases cover the choice of error type
 * from status and body, the log records written on the way, and the limits on how much of a body
 * is kept. The last tests check the error texts, the mapping of network errors and the endpoint
 * helpers without any traffic.
 */
#include "gui/cloud/link/CloudError.h"
#include "core/log/Level.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/cloud/link/CloudEndpoint.h"
#include "gui/cloud/link/CloudReply.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;

/// The outcome of one POST to the peer, completed through connectReply.
boost::optional<Error> post(CloudPeer& peer, Answer answer) {
    // Queued before the request is sent, so the peer has its answer ready when the request
    // arrives.
    peer.enqueue(std::move(answer));
    QNetworkAccessManager manager;
    bool done = false;
    boost::optional<Error> outcome;
    auto result = std::make_shared<Result>([&](const boost::optional<Error>& error) {
        outcome = error;
        done = true;
    });
    QNetworkRequest request(QUrl(peer.url(QStringLiteral("/post"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    connectReply(manager.post(request, QByteArray("x")), result);
    // The callback writes to local variables, and the manager owns the reply, so the function has
    // to wait here for completion. EXPECT is used because ASSERT needs a function that returns
    // void.
    EXPECT_TRUE(test::processUntil([&] { return done; }));
    return outcome;
}

// One answer and the outcome it must give. An empty messageStart or messageEnd matches any text,
// so a case can leave that end of the message open.
struct ReplyCase {
    const char* name;
    Answer answer;
    boost::optional<ErrorType> type; ///< none: success
    QString messageStart;
    QString messageEnd;
};

TEST(CloudReplies, StatusAndBodyGiveTheError) {
    CloudPeer peer;
    peer.trustAuthority();
    Answer html;
    html.status = 500;
    html.contentType = "text/html";
    html.body = "<html>broken</html>";
    // Carries the same logged flag that gives loggedWithError under status 500. Under 403 the body
    // is not interpreted, and the outcome is accessDenied with the raw text.
    Answer forbidden;
    forbidden.status = 403;
    forbidden.body = R"({"logged":true,"saved":false})";
    Answer redirect;
    redirect.status = 307;
    // The address must not be followed: the expected outcome is the 307 itself, with the body of
    // the redirect in its message.
    redirect.headers = {{"Location", "https://127.0.0.1:1/elsewhere"}};
    redirect.body = "moved";
    const ReplyCase cases[] = {
        {"ok", Answer::json(200, "{}"), boost::none, "", ""},
        {"logged", Answer::json(500, R"({"logged":true,"saved":false,"message":"M","trace":"T"})"),
         ErrorType::loggedWithError, "Logged but with errors: TM", "Logged but with errors: TM"},
        {"neither", Answer::json(500, R"({"logged":false,"saved":false,"message":"M"})"),
         ErrorType::serverError, "Failed to save in any form: M", "Failed to save in any form: M"},
        {"saved", Answer::json(400, R"({"logged":false,"saved":true})"), boost::none, "", ""},
        {"no logged key", Answer::json(500, R"({"message":"only"})"), ErrorType::exceptionOcurred,
         "", R"({"message":"only"})"},
        {"html", html, ErrorType::exceptionOcurred, "", ": <html>broken</html>"},
        {"403 with a cloud document", forbidden, ErrorType::accessDenied, "",
         R"({"logged":true,"saved":false})"},
        {"400 not JSON", Answer::json(400, "nope"), ErrorType::accessDenied, "", ": nope"},
        {"404", Answer::json(404, "gone"), ErrorType::notFound, "", ": gone"},
        {"401", Answer::json(401, "who"), ErrorType::invalidToken, "", ": who"},
        {"307 is no success", redirect, ErrorType::exceptionOcurred,
         "Unexpected HTTP status 307: moved", "moved"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecords errors(log::Level::error);
        const auto outcome = post(peer, c.answer);
        // Compares just whether there is an error, so that both optionals can be dereferenced
        // below.
        ASSERT_EQ(bool(outcome), bool(c.type));
        if (!outcome) {
            continue;
        }
        EXPECT_EQ(outcome->type, *c.type);
        EXPECT_TRUE(outcome->message.startsWith(c.messageStart)) << outcome->message.toStdString();
        EXPECT_TRUE(outcome->message.endsWith(c.messageEnd)) << outcome->message.toStdString();
        // The body is valid JSON but lacks the logged key, so it does not count as a cloud error
        // document. That is logged once and the raw body becomes the message.
        if (std::string(c.name) == "no logged key") {
            ASSERT_EQ(errors.texts().size(), 1u);
            EXPECT_EQ(errors.texts()[0].rfind("Failed to parse cloud error reponse: ", 0), 0u);
        }
    }
}

TEST(CloudReplies, SavedLogsTheWarningAlone) {
    CloudPeer peer;
    peer.trustAuthority();
    test::LogRecords warnings(log::Level::warn);
    EXPECT_FALSE(post(peer, Answer::json(400, R"({"logged":false,"saved":true})")));
    // The document has neither message nor trace, so nothing follows the colon and space. To the
    // caller the request has succeeded.
    EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Saved but with errors: "});
}

TEST(CloudReplies, NegotiatedCiphersAreLoggedAtTraceLevel) {
    CloudPeer peer;
    peer.trustAuthority();
    test::LogRecords trace(log::Level::trace);
    EXPECT_FALSE(post(peer, Answer::json(200, "{}")));
    const auto texts = trace.texts();
    // At least the opening line and the line on the session cipher are written; numbered cipher
    // lines may stand between them.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front().rfind("Negotiated HTTPS connection with ", 0), 0u);
    EXPECT_EQ(texts.back().rfind("Negotiated HTTPS connection with session cipher: name: ", 0), 0u);
    if (texts.size() > 2) {
        EXPECT_EQ(texts[1].rfind("[0] name: ", 0), 0u);
    }
}

TEST(CloudReplies, LongBodiesAreCappedAtACharacterBoundary) {
    CloudPeer peer;
    peer.trustAuthority();
    Answer big;
    big.status = 500;
    // One byte and 2000 characters of two bytes each make 4001 bytes, so every two-byte character
    // starts at an odd offset and a cut after an even number of bytes falls inside one.
    big.body = QByteArray("a") + QString(QChar(0x00e9)).toUtf8().repeated(2000);
    const auto outcome = post(peer, big);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->message.endsWith(QStringLiteral(" [truncated]")));
    // Takes the text from the body's leading "a" on. The last match is used because the text
    // before the body may contain the same sequence.
    const QString body =
        outcome->message.mid(outcome->message.lastIndexOf(QStringLiteral(": a")) + 2);
    // With 1024 bytes kept, 1 + 511 * 2 = 1023 bytes are whole characters. The remaining byte is
    // half a character and is left out, not shown as a broken one.
    EXPECT_EQ(body, QStringLiteral("a") + QString(511, QChar(0x00e9)) + " [truncated]");
}

TEST(CloudReplies, ALongBodyIsTakenInAsItArrivesAndNeverHeldWhole) {
    CloudPeer peer;
    peer.trustAuthority();
    struct Case {
        const char* name;
        int status;
    };
    // A 500 body may be a cloud error document, kept up to a larger bound.
    const Case cases[] = {{"plain", 404}, {"not a document", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecords warnings(log::Level::warn);
        Answer big;
        big.status = c.status;
        // 32 times the largest bound kept: enough to show the body is never held whole, small
        // enough to stream in time under the sanitizers.
        big.body = QByteArray(2 << 20, 'x');
        peer.enqueue(big);
        QNetworkAccessManager manager;
        bool done = false;
        boost::optional<Error> outcome;
        auto result = std::make_shared<Result>([&](const boost::optional<Error>& error) {
            outcome = error;
            done = true;
        });
        QNetworkRequest request(QUrl(peer.url(QStringLiteral("/post"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        // The request is made here and not through post(), because the test needs the reply itself
        // to watch it while data arrives.
        QNetworkReply* reply = manager.post(request, QByteArray("x"));
        connectReply(reply, result);
        // What the reply holds once each arriving piece has been handled.
        qint64 mostHeld = 0;
        qint64 arrived = 0;
        // Qt calls slots in the order they were connected. This one is connected after
        // connectReply, so it sees what is left once the handlers connected there have taken their
        // data.
        QObject::connect(reply, &QNetworkReply::readyRead,
                         [&] { mostHeld = std::max(mostHeld, reply->bytesAvailable()); });
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [&](qint64 received, qint64) { arrived = received; });
        ASSERT_TRUE(test::processUntil([&] { return done; }, 60000));
        // Proves that the whole 2 MiB came in; otherwise a held amount of 0 could just mean that
        // nothing had arrived.
        EXPECT_EQ(arrived, 2 << 20);
        EXPECT_EQ(mostHeld, 0);
        ASSERT_TRUE(outcome);
        // The message keeps the first 1024 bytes and marks the cut, whichever of the two bounds
        // applied while reading.
        EXPECT_TRUE(outcome->message.endsWith(": " + QString(1024, QChar('x')) + " [truncated]"))
            << outcome->message.left(200).toStdString();
        EXPECT_EQ(warnings.texts().size(), 1u);
    }
}

TEST(CloudReplies, ErrorDocumentsAreDecodedUpToTheirBound) {
    CloudPeer peer;
    peer.trustAuthority();
    // Builds a valid document whose length is set by its trace. The two sizes lie on either side
    // of the 64 KiB bound: 16 KiB is decoded, and 80 KiB is not, although it also says saved.
    const auto document = [](int traceBytes) {
        return Answer::json(500, R"({"logged":true,"saved":true,"trace":")" +
                                     QByteArray(traceBytes, 't') + R"("})");
    };
    // A long trace is still read: the data was saved.
    EXPECT_FALSE(post(peer, document(16 * 1024)));
    // Past the bound it is no document: a failure showing the start of the body.
    const auto outcome = post(peer, document(80 * 1024));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, ErrorType::exceptionOcurred);
    EXPECT_TRUE(outcome->message.endsWith(" [truncated]"));
    // The 1024 characters kept and the 12 of the mark make 1036, which leaves some room for the
    // text in front but none for a longer part of the body.
    EXPECT_LT(outcome->message.size(), 1300);
}

TEST(CloudErrors, TextsAndNetworkMapping) {
    EXPECT_EQ(errorString({ErrorType::operationTimedOut, "m"}), "Operation timed out: m");
    // A value outside the enumeration is shown as its number.
    EXPECT_EQ(errorString({static_cast<ErrorType>(99), "m"}), "99: m");
    const Error signedOut = notSignedIn(" here");
    EXPECT_EQ(signedOut.type, ErrorType::invalidToken);
    EXPECT_EQ(signedOut.message, "Not signed in here");
    // The last two entries have no type of their own and become exceptionOcurred.
    const std::pair<QNetworkReply::NetworkError, ErrorType> mapping[] = {
        {QNetworkReply::HostNotFoundError, ErrorType::hostNotReachable},
        {QNetworkReply::TimeoutError, ErrorType::operationTimedOut},
        {QNetworkReply::ContentAccessDenied, ErrorType::accessDenied},
        {QNetworkReply::ProtocolInvalidOperationError, ErrorType::accessDenied},
        {QNetworkReply::ContentNotFoundError, ErrorType::notFound},
        {QNetworkReply::AuthenticationRequiredError, ErrorType::invalidToken},
        {QNetworkReply::SslHandshakeFailedError, ErrorType::exceptionOcurred},
        {QNetworkReply::InternalServerError, ErrorType::exceptionOcurred},
    };
    for (const auto& [network, type] : mapping) {
        EXPECT_EQ(networkErrorType(network), type) << network;
    }
}

TEST(CloudEndpoint, ApiBaseAndIds) {
    // Without a base there is no API address; the result stays empty and is not a bare relative
    // path.
    EXPECT_TRUE(apiUrl(QUrl()).isEmpty());
    EXPECT_EQ(apiUrl(QUrl("https://h/base/")), QUrl("https://h/base/api/v2/"));
    // The path is resolved as a relative URL: without the final slash "base" counts as a file name
    // and is replaced, so the slash decides whether it is kept.
    EXPECT_EQ(apiUrl(QUrl("https://h/base")), QUrl("https://h/api/v2/"));
    const QUuid id("{01234567-89ab-cdef-0123-456789abcdef}");
    // QUuid writes its text with braces by default; these helpers leave them out.
    EXPECT_EQ(uuidString(id), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(uuidStdString(id), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_THROW(
        {
            try {
                applicationTitle("no such application");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(),
                             "Cannot find name for unrecognized application 'no such application'");
                // EXPECT_THROW checks the type alone, so the text is compared in the handler and
                // the exception thrown on. Without this line the outer check would see no
                // exception and fail.
                throw;
            }
        },
        std::runtime_error);
}

TEST(CloudEndpoint, TrustedCertificatesHoldTwoAuthorities) {
    const std::string text = trustedCertificates();
    std::size_t count = 0;
    // Counts the opening markers of the PEM text. Each search starts one character after the last
    // match, so the loop moves on and ends.
    for (auto at = text.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = text.find("BEGIN CERTIFICATE", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);
}

} // namespace
} // namespace qov::cloud
