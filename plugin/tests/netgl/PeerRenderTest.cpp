/*
 * Drives a plugin session against a loopback scanner and reads back the rendered pixels, checking
 * that a stream description with no centre stream leaves the picture black until a usable one
 * arrives. The fixture starts the peer first, then initialises and connects the session, whose
 * callbacks land in the receiver that the waiting helpers watch. The test changes the stream and
 * its description together, then compares pixels, layout counts and logged errors.
 */
#include "../Session.h"
#include "core/testsupport/LogRecords.h"
#include "core/wire/Convert.h"
#include "gui/render/tests/GlFixture.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qov {
namespace {

using comm::Command;

constexpr int side = 100;

/// A session over the socket driver following the loopback peer, drawing into a target
/// as a host would.
class PeerRenderTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        const auto identity = peer::makeIdentity("listener");
        const std::string dir = root.path().toStdString();
        // The key is encrypted under the hash of the session's own identity name, and both files
        // are written before initialize() is given this folder.
        peer::writeEncryptedKey(identity, dir + "/pri.pem", sha1Hex(Vantel::Impl::identityName()));
        peer::writeCertificate(identity, dir + "/tls.crt");
        peer::Options options;
        options.serverPin = identity.sha256;
        scanner = std::make_unique<peer::ScannerPeer>(options);
        peer::serveDemo(model, stream);
        scanner->setScript(model.script());

        session = std::make_unique<Vantel::Impl>(owner.get());
        session->setNewImageCallback(receiver.get(), &test::Receiver::image);
        session->initialize(root.path(), receiver.get(), &test::Receiver::result);
        // Results accumulate in the receiver: initialize() yields index 0 and connect() index 1,
        // so the waits are for totals of 1 and then 2.
        ASSERT_TRUE(waitForResults(1));
        ASSERT_TRUE(receiver->calls.results[0].ok);
        session->connect(QString::fromStdString(scanner->host()), scanner->port(), receiver.get(),
                         &test::Receiver::connected);
        ASSERT_TRUE(waitForResults(2));
        ASSERT_TRUE(receiver->calls.results[1].ok)
            << receiver->calls.results[1].error.toStdString();
        bindTarget(side, side);
    }
    void cleanUp() override {
        // The session was built with a raw pointer to the owner, so it goes first; the receiver
        // its callbacks target lives on as a fixture member.
        session.reset();
        owner.reset();
    }

    bool waitForResults(std::size_t count) {
        return test::processUntil([&] { return receiver->calls.results.size() >= count; });
    }
    /// The scanner describes `streams` B streams and streams them; waits until the session
    /// holds that description and image sets made after it.
    void describe(std::size_t streams) {
        // Read before anything is sent, so that a description taken up at once still counts as a
        // change.
        const auto before = session->staleCount();
        stream.setStreams(streams);
        scanner->send(peer::ScannerModel::unasked(Command::newImageInfo,
                                                  {comm::toBytes(peer::demoStreamList(streams))}));
        ASSERT_TRUE(test::processUntil([&] { return session->staleCount() > before; }));
        waitForImages();
    }
    void waitForImages() {
        const int before = receiver->calls.images;
        // Counts from the images already received: with 5 on entry it waits for 8. A failed ASSERT
        // leaves only this helper, not the test body.
        ASSERT_TRUE(test::processUntil([&] { return receiver->calls.images >= before + 3; }));
    }
    void render(int width = side) { session->render(context(), {0, 0}, {width, side}); }
    int centreGrey() { return qGray(readTarget().pixel(side / 2, side / 2)); }

    QTemporaryDir root;
    peer::DemoStream stream{20};
    peer::ScannerModel model;
    std::unique_ptr<peer::ScannerPeer> scanner;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    std::unique_ptr<Vantel::Impl> session;
    std::unique_ptr<test::Receiver> receiver = std::make_unique<test::Receiver>();
};

TEST_F(PeerRenderTest, ASetWithoutACentreIsNotDrawnAndTheNextDescriptionIs) {
    const test::LogRecords errors;
    waitForImages();
    render();
    ASSERT_EQ(session->layoutCount(), 1u);
    EXPECT_GT(centreGrey(), 20);

    // Two, then four interleaved B streams, every first line unsteered: none is the centre.
    for (const std::size_t streams : {2, 4}) {
        SCOPED_TRACE(streams);
        describe(streams);
        EXPECT_NO_THROW(render());
        EXPECT_EQ(centreGrey(), 0) << "the earlier description's picture is gone";
        // Later frames and another size draw nothing either, and log nothing more.
        EXPECT_NO_THROW(render());
        EXPECT_NO_THROW(render(side - 10));
        waitForImages();
        EXPECT_NO_THROW(render());
        EXPECT_EQ(centreGrey(), 0);
    }
    // The whole list must match: each pass renders four times, at widths 100 and 90, yet the eight
    // renders leave one message per description.
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{
                                  "Plugin: cannot draw the image description: Cannot find center "
                                  "stream for info with: 2",
                                  "Plugin: cannot draw the image description: Cannot find center "
                                  "stream for info with: 4"}));

    describe(1);
    render();
    // The first description made one layout and this one makes the second; the two rejected in
    // between added none.
    EXPECT_EQ(session->layoutCount(), 2u);
    EXPECT_GT(centreGrey(), 20);
    EXPECT_EQ(errors.texts().size(), 2u);
}

} // namespace
} // namespace qov
