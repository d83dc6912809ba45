/*
 * Runs the S3 uploader against a local HTTPS peer and checks both ends: the request as the peer
 * parsed it and the result as the callback recorded it. A test sets up the peer's answer, posts
 * through an uploader, waits on an Outcome and then reads its fields. Beyond plain success this
 * covers failures found before sending, refusals, stalls, cut connections, destruction with posts
 * open, and the hiding of the form's secrets. The last two tests need no peer and call
 * writeHttpBody directly.
 */
#include "gui/cloud/transfer/S3.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/cloud/tests/net/S3Posts.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;
using s3test::infoFor;
using s3test::Outcome;
using s3test::writeFile;

class S3Upload : public ::testing::Test {
protected:
    // Runs ahead of each test body, so the peer's authority is trusted before an uploader exists.
    void SetUp() override { peer.trustAuthority(); }
    CloudPeer peer;
    QTemporaryDir dir;
};

TEST_F(S3Upload, SendsTheFormInOrderWithItsDigest) {
    // No bytes is the edge case of the digest, while 200000 make the file by far the largest part
    // of the body.
    const QByteArray payloads[] = {QByteArray(), QByteArray(200000, 'x')};
    for (const QByteArray& payload : payloads) {
        SCOPED_TRACE(payload.size());
        // Before the uploader, whose thread may still report progress after the result.
        Outcome outcome;
        const auto s3 = createS3();
        const auto info = infoFor(peer.url("/bucket"));
        // The peer serves both rounds and keeps counting, so the check below is relative: 0
        // becomes 1 for the first payload, and 1 becomes 2 for the second.
        const std::size_t before = peer.requestCount();
        s3->postFile(writeFile(dir, "f.bin", payload), info, outcome.progressFunction(),
                     outcome.result());
        ASSERT_TRUE(outcome.wait());
        // The message is evaluated only when the check fails, and then there is an error to
        // dereference.
        EXPECT_FALSE(outcome.error) << errorString(*outcome.error).toStdString();
        // The result must come on a thread other than the test's, and progress on that same
        // thread, which is why Outcome needs its mutex.
        EXPECT_NE(outcome.thread, QThread::currentThread());
        EXPECT_EQ(outcome.progressThread, outcome.thread);
        ASSERT_EQ(peer.requestCount(), before + 1);
        const cloudpeer::Request request = peer.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/bucket");
        ASSERT_EQ(request.parts.size(), 8u);
        const char* names[] = {
            "Policy",          "key",         "X-Amz-Date", "X-Amz-Signature", "X-Amz-Credential",
            "X-Amz-Algorithm", "Content-MD5", "file"};
        // Six values for eight parts: the digest at index 6 depends on the payload and index 7 is
        // the file, so both are checked apart from the loop's value comparison.
        const QString values[] = {info->policy,    info->key,        info->date,
                                  info->signature, info->credential, info->algorithm};
        for (int i = 0; i < 8; ++i) {
            const auto& part = request.parts[static_cast<std::size_t>(i)];
            EXPECT_EQ(part.name(), names[i]);
            if (i < 7) {
                // Asserted, not expected, because headers[1] is read below and must exist.
                ASSERT_EQ(part.headers.size(), 2);
                EXPECT_EQ(part.headers[0].first, "Content-Disposition");
                EXPECT_EQ(part.headers[0].second,
                          QByteArray("form-data; name=\"") + names[i] + "\"");
                EXPECT_EQ(part.headers[1].first, "Content-Type");
                EXPECT_EQ(part.headers[1].second, "text/plain; charset=\"utf-8\"");
            }
            if (i < 6) {
                EXPECT_EQ(part.body, values[i].toUtf8());
            }
        }
        const auto& file = request.parts[7];
        // Unlike the seven text fields, the file part carries a single header and so no content
        // type.
        ASSERT_EQ(file.headers.size(), 1);
        EXPECT_EQ(file.headers[0].second, "form-data; name=\"file\"");
        EXPECT_EQ(file.body, payload);
        // The match is optional, so its presence is asserted before the value is read.
        ASSERT_TRUE(request.md5Matches);
        EXPECT_TRUE(*request.md5Matches);
        if (payload.isEmpty()) {
            // An empty file still has an MD5 digest, and this is its Base64 form. It also shows
            // that the digest covers the file alone, since the form around it is not empty.
            EXPECT_EQ(request.parts[6].body, "1B2M2Y8AsgTpgAmY7PhCfg==");
        }
        // The whole body counts, not only the file.
        ASSERT_FALSE(outcome.progress.empty());
        // Pairs compare by their first member and then their second, so this finds the report with
        // the most bytes sent, whatever the order in which the reports were stored.
        const auto most = *std::max_element(outcome.progress.begin(), outcome.progress.end());
        EXPECT_EQ(most.first, request.body.size());
        EXPECT_EQ(most.second, request.body.size());
    }
}

// Runs six posts that must fail before any connection is made. Each case pairs a post with the
// exact error text expected, and one uploader serves them all, so a failure must also leave it
// usable for the next case.
TEST_F(S3Upload, FailuresBeforeSendingSendNothing) {
    patient::LoadedImages missingMap;
    {
        ImageInfo info;
        info.map = MapSettings();
        // Names a colour map that nothing in this bundle supplies, so building the image device
        // fails on the lookup.
        info.map->mapId = "gone";
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = 1;
        missingMap.images.emplace_back(1, tag, 0, InfoMap::make({{1, info}}),
                                       [](const ImageInfo&, std::uint32_t, std::uint64_t) {
                                           return std::make_shared<const DataBlock>(1, "x");
                                       });
    }
    patient::LoadedImages wrongSize;
    // Recorded as 5 bytes while the loader returns 1. The mismatch shows when the image is read
    // for the digest, which explains the error text expected for it.
    wrongSize.images.emplace_back(5, std::make_shared<FrameTag>(), 0,
                                  InfoMap::make({{0, ImageInfo()}}),
                                  [](const ImageInfo&, std::uint32_t, std::uint64_t) {
                                      return std::make_shared<const DataBlock>(1, "x");
                                  });
    // Copies the bundle into shared ownership, so the post does not depend on the local object.
    const auto images = [](const patient::LoadedImages& i) {
        return std::make_shared<const patient::LoadedImages>(i);
    };
    // The uploader and the result are arguments of post, so the table can be built before either
    // exists.
    struct Case {
        const char* name;
        std::function<void(S3&, ResultPtr)> post;
        QString message;
    };
    // The directory in this path is never created, so the file cannot be opened.
    const QString missing = dir.filePath("missing/file");
    const Case cases[] = {
        {"unopenable path",
         [&](S3& s3, ResultPtr r) { s3.postFile(missing, infoFor(peer.url("/b")), nullptr, r); },
         "Cannot open file for uploading to cloud: " + missing},
        {"plain http",
         [&](S3& s3, ResultPtr r) {
             s3.postFile(writeFile(dir, "a", "a"),
                         infoFor(QString("http://127.0.0.1:%1/b").arg(peer.port())), nullptr, r);
         },
         "Refusing to upload to a URL that is not HTTPS"},
        {"local file URL",
         [&](S3& s3, ResultPtr r) {
             s3.postFile(writeFile(dir, "a", "a"), infoFor("file:///tmp/x"), nullptr, r);
         },
         "Refusing to upload to a URL that is not HTTPS"},
        {"missing colour map",
         [&](S3& s3, ResultPtr r) {
             s3.postImages(QUuid::createUuid(), images(missingMap), infoFor(peer.url("/b")),
                           nullptr, r);
         },
         "Failed to create image device: Could not find map 'gone'"},
        {"no bundle from the store",
         [&](S3& s3, ResultPtr r) {
             // The id is fixed here, unlike the random ones in the other image cases, because the
             // expected message quotes it.
             s3.postImages(QUuid("{01234567-89ab-cdef-0123-456789abcdef}"), nullptr,
                           infoFor(peer.url("/b")), nullptr, r);
         },
         "Failed to create image device: No images for capture "
         "{01234567-89ab-cdef-0123-456789abcdef}"},
        {"image of another size than recorded",
         [&](S3& s3, ResultPtr r) {
             s3.postImages(QUuid::createUuid(), images(wrongSize), infoFor(peer.url("/b")), nullptr,
                           r);
         },
         "Failed to calculated MD5 or seek to beginning of image device"},
    };
    const auto s3 = createS3();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Can live for one round only, shorter than the uploader: no progress function is passed,
        // so the result is the one callback that refers to it, and that has come once wait
        // succeeds.
        Outcome outcome;
        c.post(*s3, outcome.result());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->type, ErrorType::exceptionOcurred);
        // The whole text is compared, so a change of wording in the uploader has to be made here
        // too.
        EXPECT_EQ(outcome.error->message, c.message);
    }
    // Checked once after all the cases, so a request started by any one of them fails it.
    EXPECT_EQ(peer.startedCount(), 0u);
}

// Two images of 5 and 6 bytes travel as one file part, joined by a separator derived from the id.
// The separator stands only between images, not before the first or after the last.
TEST_F(S3Upload, SendsAnImageBundle) {
    auto images = std::make_shared<patient::LoadedImages>();
    for (const char* bytes : {"first", "second"}) {
        // The loader captures this copy by value, since it is called after the loop round that
        // made it has ended.
        const QByteArray b(bytes);
        images->images.emplace_back(b.size(), std::make_shared<FrameTag>(), 0,
                                    InfoMap::make({{0, ImageInfo()}}),
                                    [b](const ImageInfo&, std::uint32_t, std::uint64_t) {
                                        return std::make_shared<const DataBlock>(
                                            static_cast<std::size_t>(b.size()), b.constData());
                                    });
    }
    const QUuid id = QUuid::createUuid();
    const auto s3 = createS3();
    Outcome outcome;
    s3->postImages(id, images, infoFor(peer.url("/b")), nullptr, outcome.result());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(peer.requestCount(), 1u);
    const auto request = peer.requests()[0];
    ASSERT_EQ(request.parts.size(), 8u);
    EXPECT_EQ(request.parts[7].body, "first" + imageSeparator(id) + "second");
    // A request without a digest to compare counts as a mismatch.
    EXPECT_TRUE(request.md5Matches.value_or(false));
}

// Each reply echoes three secrets, as a server's message can carry them back into errors and logs.
// The replies take different paths through the uploader: a 403 with plain text is a denial, a 400
// whose JSON says saved is a success, and a 500 that says logged but not saved gives
// loggedWithError.
TEST_F(S3Upload, ErrorsHideTheAuthorisationEverywhere) {
    // Every level captured: no record and no error text holds a secret of the info.
    std::mutex mutex;
    std::vector<std::string> records;
    std::vector<log::Connection> connections;
    for (std::uint32_t level = 0; level < log::levelCount; ++level) {
        connections.push_back(
            log::connect(static_cast<log::Level>(level), [&](const log::Info&, const auto& text) {
                // Records may arrive from the uploader's thread as well as the test's, so the
                // vector is guarded.
                const std::lock_guard<std::mutex> lock(mutex);
                records.push_back(*text);
            }));
    }
    const auto info = infoFor(peer.url("/b"));
    const QByteArray echo = "denied " + info->signature.toUtf8() + " " + info->credential.toUtf8() +
                            " " + info->policy.toUtf8();
    Answer forbidden;
    forbidden.status = 403;
    forbidden.body = echo;
    // Answers are handed out in the order queued. The loop below waits for each result before it
    // posts again, which keeps errors[i] paired with the i-th answer.
    peer.enqueue(forbidden);
    // The echoed text holds no quotes or backslashes, so it can be placed in the JSON without
    // escaping.
    peer.enqueue(Answer::json(400, R"({"logged":false,"saved":true,"message":")" + echo + "\"}"));
    peer.enqueue(Answer::json(500, R"({"logged":true,"saved":false,"message":")" + echo + "\"}"));
    const auto s3 = createS3();
    std::vector<boost::optional<Error>> errors;
    for (int i = 0; i < 3; ++i) {
        Outcome outcome;
        s3->postFile(writeFile(dir, "a", "abc"), info, nullptr, outcome.result());
        ASSERT_TRUE(outcome.wait());
        errors.push_back(outcome.error);
    }
    ASSERT_TRUE(errors[0]);
    EXPECT_EQ(errors[0]->type, ErrorType::accessDenied);
    // Only the ending is compared, so the words ahead of the server's text may vary. Each of the
    // three secrets becomes a mark of its own and the spaces between them stay.
    EXPECT_TRUE(errors[0]->message.endsWith(": denied [redacted] [redacted] [redacted]"))
        << errors[0]->message.toStdString();
    EXPECT_FALSE(errors[1]); // saved: a success
    ASSERT_TRUE(errors[2]);
    EXPECT_EQ(errors[2]->type, ErrorType::loggedWithError);
    EXPECT_EQ(errors[2]->message,
              "Logged but with errors: denied [redacted] [redacted] [redacted]");
    // Done while the mutex is free, since a handler that is still running needs it to finish.
    connections.clear();
    const std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& record : records) {
        // Searches for the three values that the replies echoed, in each record that was captured.
        for (const QString* secret : {&info->signature, &info->credential, &info->policy}) {
            EXPECT_EQ(record.find(secret->toStdString()), std::string::npos) << record;
        }
    }
}

// The reply is 28 bytes of text, signature included, followed by 32768 of filler. With the
// signature at the front, inside the part that is kept, one message shows both the redaction and
// the truncation.
TEST_F(S3Upload, ALongRefusalIsKeptOnlyAsFarAsItsErrorShows) {
    std::mutex mutex;
    std::vector<std::string> warnings;
    // Listens at the warn level alone, so records of other levels do not disturb the count of one
    // below.
    const log::Connection connection =
        log::connect(log::Level::warn, [&](const log::Info&, const auto& text) {
            const std::lock_guard<std::mutex> lock(mutex);
            warnings.push_back(*text);
        });
    const auto info = infoFor(peer.url("/b"));
    Answer forbidden;
    forbidden.status = 403;
    // 32 times the kilobyte kept: read and dropped over many pieces, small enough to stream
    // in time under the sanitizers.
    forbidden.body = "denied " + info->signature.toUtf8() + " " + QByteArray(32 << 10, 'y');
    peer.enqueue(forbidden);
    const auto s3 = createS3();
    Outcome outcome;
    s3->postFile(writeFile(dir, "a", "abc"), info, nullptr, outcome.result());
    ASSERT_TRUE(outcome.wait(std::chrono::seconds(60)));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->type, ErrorType::accessDenied);
    const QString message = outcome.error->message;
    // The filler right after the mark shows that just the signature was replaced. At most 300
    // characters of the message are printed on a failure.
    EXPECT_NE(message.indexOf(": denied [redacted] yyy"), -1) << message.left(300).toStdString();
    EXPECT_TRUE(message.endsWith(" [truncated]"));
    // The bound leaves room beyond the kept kilobyte for the words in front and the truncation
    // mark, yet lies far below the 32 kilobytes sent.
    EXPECT_LT(message.size(), 1200);
    // The rest was dropped as it came, and said so once.
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Reply body of HTTP status 403 longer than 1025 bytes: the rest is "
                           "dropped");
}

// The stall is queued first and the trickle second, so the posts must go out in that order, and
// the first must have ended before the second is sent.
TEST_F(S3Upload, StalledTransfersTimeOutAndMovingOnesDoNot) {
    Answer stall;
    stall.mode = Answer::Mode::stall;
    peer.enqueue(stall);
    // One byte of answer per 100 ms, 3 s in all: twenty times within the limit, however
    // loaded the machine, and longer than the limit in all.
    Answer trickle;
    trickle.body = QByteArray(30, '7');
    trickle.chunkBytes = 1;
    trickle.chunkIntervalMs = 100;
    peer.enqueue(trickle);
    // The limit in milliseconds also sets the error text: 2000 is reported as 2 seconds.
    const auto s3 = createS3(2000);
    Outcome stalled;
    s3->postFile(writeFile(dir, "a", "abc"), infoFor(peer.url("/b")), nullptr, stalled.result());
    ASSERT_TRUE(stalled.wait());
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->type, ErrorType::operationTimedOut);
    EXPECT_EQ(stalled.error->message, "No data transferred for 2 seconds");
    // An answer that keeps coming outlasts the limit without being cut.
    Outcome moving;
    s3->postFile(writeFile(dir, "b", "abc"), infoFor(peer.url("/b")), nullptr, moving.result());
    ASSERT_TRUE(moving.wait());
    EXPECT_FALSE(moving.error) << (moving.error ? errorString(*moving.error).toStdString() : "");
}

// A peer that closes during the body must fail the post, while one that merely reads slowly must
// not. Both posts send the same file through the same uploader, so the second also shows that it
// still works after a cut.
TEST_F(S3Upload, PeerCuttingOrSlowingTheBody) {
    Answer cut;
    cut.mode = Answer::Mode::closeAfter;
    cut.closeAfterBytes = 1000;
    peer.setDefault(cut); // every try: the network stack sends a cut request again once
    const auto s3 = createS3();
    // Far more than the 1000 bytes after which the peer closes, so the cut falls inside the body.
    const QString path = writeFile(dir, "big", QByteArray(300000, 'z'));
    Outcome cutOff;
    s3->postFile(path, infoFor(peer.url("/cut")), nullptr, cutOff.result());
    ASSERT_TRUE(cutOff.wait());
    ASSERT_TRUE(cutOff.error);
    EXPECT_EQ(cutOff.error->type, ErrorType::exceptionOcurred);
    // A lower bound and not an exact count, because of the second try.
    EXPECT_GE(peer.requestCount(), 1u);
    // Takes the cutting answer off the default, or a request beyond the one queued below would be
    // cut again.
    peer.setDefault(Answer());
    Answer slow;
    slow.mode = Answer::Mode::slowRead;
    peer.enqueue(slow);
    Outcome slowed;
    s3->postFile(path, infoFor(peer.url("/slow")), nullptr, slowed.result());
    ASSERT_TRUE(slowed.wait());
    EXPECT_FALSE(slowed.error);
    // The last request is the slow one, after those that were cut. Its digest shows that the file
    // arrived whole.
    EXPECT_TRUE(peer.requests().back().md5Matches.value_or(false));
}

// The peer never answers, so both posts are still open when the uploader is destroyed. Neither
// result may be called, not even with an error.
TEST_F(S3Upload, PostsOverlapAndDestructionCompletesNothing) {
    Answer stall;
    stall.mode = Answer::Mode::stall;
    peer.setDefault(stall);
    auto s3 = createS3();
    Outcome first;
    Outcome second;
    s3->postFile(writeFile(dir, "a", "a"), infoFor(peer.url("/1")), nullptr, first.result());
    s3->postFile(writeFile(dir, "b", "b"), infoFor(peer.url("/2")), nullptr, second.result());
    // Both requests arrive while neither has been answered.
    ASSERT_TRUE(test::waitUntil([&] { return peer.requestCount() == 2; }));
    s3.reset();
    // Read without the lock, which rests on no callback running once the reset has returned.
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(second.done);
}

// Builds the expected form by hand and compares the written file with it byte for byte.
TEST(HttpBody, WritesTheWholeFormAroundTheDevice) {
    QTemporaryDir dir;
    QBuffer device;
    device.setData("abc");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const QByteArray boundary = makeBoundary();
    // The fixed prefix is 15 characters long, which leaves 36 that can differ between calls.
    EXPECT_EQ(boundary.size(), 51);
    EXPECT_TRUE(boundary.startsWith("boundary_.oOo._"));
    EXPECT_NE(boundary, makeBoundary());
    // The URL can be a dummy, since it is not part of the form.
    S3Info info = *infoFor("https://unused");
    const QString path = dir.filePath("body");
    writeHttpBody(path, &device, boundary, info);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // One delimiter opens the form and the loop adds one after each field, so the delimiter that
    // closes the last field also opens the file part.
    QByteArray head = "--" + boundary + "\r\n";
    const std::pair<const char*, QByteArray> fields[] = {
        {"Policy", info.policy.toUtf8()},
        {"key", info.key.toUtf8()},
        {"X-Amz-Date", info.date.toUtf8()},
        {"X-Amz-Signature", info.signature.toUtf8()},
        {"X-Amz-Credential", info.credential.toUtf8()},
        {"X-Amz-Algorithm", info.algorithm.toUtf8()},
        {"Content-MD5", QCryptographicHash::hash("abc", QCryptographicHash::Md5).toBase64()},
    };
    for (const auto& [name, value] : fields) {
        // The text fields have no content type in this form, unlike the parts that the peer
        // receives in the upload test above. Here it is the file part that has one.
        head += QByteArray("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" +
                value + "\r\n--" + boundary + "\r\n";
    }
    const QByteArray fileHead = "Content-Disposition: form-data; name=\"file\"\r\n"
                                "Content-Type: application/octet-stream\r\n";
    EXPECT_EQ(fileHead.size(), 85);
    head += fileHead + "\r\n";
    // The closing delimiter has two more dashes at its end and no line break after them.
    const QByteArray tail = "\r\n--" + boundary + "--";
    // The 3 is the length of the device's content, abc.
    EXPECT_EQ(written.size(), head.size() + 3 + tail.size());
    EXPECT_EQ(written, head + "abc" + tail);
}

TEST(HttpBody, FailuresThrowWithThePath) {
    QBuffer device;
    device.setData("abc");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    try {
        writeHttpBody("/nonexistent-dir/x", &device, makeBoundary(), S3Info());
        // Reached only if the call returns normally, so a missing exception fails the test.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to open file for writing at /nonexistent-dir/x");
    }
}

} // namespace
} // namespace qov::cloud
