/*
 * Exercises the chunked, acknowledged message transfer of DataExchange against a scripted
 * peripheral. Outgoing messages are queued and cut into chunks, and each acknowledgement both
 * releases the next chunk and sets its size. Pipe turns automatic acknowledgement off so that a
 * test can step through a transfer with ack() and look at the writes in between. The remaining
 * tests cover incoming chunks, refused writes, clearing the queue and the two subscriptions.
 */
#include "gui/bluetooth/services/DataExchange.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;

/// A started data exchange over a peripheral that acknowledges only when told.
struct Pipe {
    test::Link link{{test::dataExchangeScript()}};
    DataExchange das{link.port(DataExchange::uuid()), nullptr};

    Pipe() {
        // Must come before a write, otherwise the peripheral would acknowledge by itself and the
        // intermediate states could not be observed.
        link.peripheral->autoAck = false;
        EXPECT_TRUE(das.start());
    }
    std::vector<QByteArray> chunks() const {
        return link.peripheral->writesTo(DataExchange::txUuid());
    }
    /// Acknowledges with `value` and waits for nothing: the reply is synchronous.
    void ack(const QByteArray& value) {
        link.peripheral->ackValue = value;
        EXPECT_TRUE(link.peripheral->acknowledge());
    }
};

// The letters repeat after 26 bytes, so neighbouring 20-byte chunks differ and a swapped or
// repeated chunk shows up in a comparison.
QByteArray bytes(int n, char first = 'a') {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        out.append(char(first + i % 26));
    }
    return out;
}

// The 45 bytes leave as chunks of 20, 20 and 5. The third acknowledgement completes the message
// and starts "second" as the fourth chunk, so the exchange stays busy until a fourth
// acknowledgement arrives.
TEST(DataExchange, SendsChunksEachAfterTheAcknowledgementOfThePrevious) {
    Pipe pipe;
    const QByteArray message = bytes(45);
    ASSERT_TRUE(pipe.das.write(message));
    EXPECT_EQ(pipe.chunks().size(), 1u);
    // A second message waits behind the first.
    ASSERT_TRUE(pipe.das.write("second"));
    EXPECT_EQ(pipe.das.queued(), 1);
    EXPECT_EQ(pipe.chunks().size(), 1u);

    // An acknowledgement value of 20 equals the starting packet size, so the chunk boundaries stay
    // where they are.
    const QByteArray keep = QByteArray(1, char(20));
    pipe.ack(keep);
    EXPECT_EQ(pipe.chunks().size(), 2u);
    pipe.ack(keep);
    EXPECT_EQ(pipe.chunks().size(), 3u);
    pipe.ack(keep);
    ASSERT_EQ(pipe.chunks().size(), 4u);
    EXPECT_TRUE(pipe.das.busy());
    pipe.ack(keep);
    EXPECT_FALSE(pipe.das.busy());

    const auto chunks = pipe.chunks();
    EXPECT_EQ(chunks[0], message.left(20));
    EXPECT_EQ(chunks[1], message.mid(20, 20));
    EXPECT_EQ(chunks[2], message.mid(40));
    EXPECT_EQ(chunks[3], "second");
    EXPECT_EQ(pipe.link.peripheral->writes[0].mode, QLowEnergyService::WriteWithResponse);
}

// One byte is read as the size itself and two bytes as little-endian, so e803 is 0x03E8, or 1000.
// Sizes under 20, such as 0x13 (19), and values of three bytes leave the size at 20. After the
// first 20 of 1500 bytes 1480 remain, enough to fill even the largest second chunk.
TEST(DataExchange, AcknowledgementsSetTheNextChunkSize) {
    const struct {
        const char* ack;
        int packetSize;
    } cases[] = {{"e803", 1000}, {"b4", 180}, {"ff00", 255}, {"00", 20},
                 {"0000", 20},   {"13", 20},  {"1300", 20},  {"010203", 20}};
    for (const auto& c : cases) {
        Pipe pipe;
        ASSERT_TRUE(pipe.das.write(bytes(1500)));
        pipe.ack(QByteArray::fromHex(c.ack));
        EXPECT_EQ(pipe.das.packetSize(), c.packetSize) << c.ack;
        ASSERT_EQ(pipe.chunks().size(), 2u);
        EXPECT_EQ(pipe.chunks()[1].size(), c.packetSize) << c.ack;
    }
}

// A message that fills its packet exactly must not be followed by an empty chunk: one
// acknowledgement ends it.
TEST(DataExchange, AMessageOfExactlyOnePacketIsOneChunk) {
    Pipe pipe;
    ASSERT_TRUE(pipe.das.setPacketSize(185));
    ASSERT_TRUE(pipe.das.write(bytes(185)));
    pipe.ack(QByteArray(1, char(185)));
    EXPECT_EQ(pipe.chunks().size(), 1u);
    EXPECT_FALSE(pipe.das.busy());
}

// Three notifications give two data signals and two acknowledgements, because the empty one is
// dropped on both sides. Each acknowledgement is the single byte 01.
TEST(DataExchange, ReceivedChunksAreDeliveredAndAcknowledgedUnlessEmpty) {
    Pipe pipe;
    QSignalSpy data(&pipe.das, &DataExchange::data);
    ASSERT_TRUE(pipe.link.peripheral->notify(DataExchange::rxUuid(), QByteArray()));
    ASSERT_TRUE(pipe.link.peripheral->notify(DataExchange::rxUuid(), "-\x02"));
    ASSERT_TRUE(pipe.link.peripheral->notify(DataExchange::rxUuid(), "abc"));
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0][0].toByteArray(), "-\x02");
    EXPECT_EQ(data[1][0].toByteArray(), "abc");
    const auto acks = pipe.link.peripheral->writesTo(DataExchange::rxAckUuid());
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].toHex(), "01");
}

TEST(DataExchange, RefusesWhatItCannotSend) {
    test::LogLines log;
    Pipe pipe;
    EXPECT_FALSE(pipe.das.write(QByteArray()));
    EXPECT_FALSE(pipe.das.setPacketSize(19));
    EXPECT_EQ(pipe.das.packetSize(), 20);
    EXPECT_EQ(log.count("error: Cannot set local packet size to 19 (less than min of 20)"), 1);
    EXPECT_TRUE(pipe.das.setPacketSize(20));

    // Neither a missing port nor a port whose service has not been discovered accepts a write, and
    // the latter must leave nothing in the peripheral's record.
    DataExchange none(nullptr, nullptr);
    EXPECT_FALSE(none.write("x"));
    test::Link link({test::dataExchangeScript()});
    DataExchange undiscovered(link.port(DataExchange::uuid(), false), nullptr);
    EXPECT_FALSE(undiscovered.write("x"));
    EXPECT_TRUE(link.peripheral->writes.empty());
}

// Only waiting messages are dropped. The 30 bytes already begun need two acknowledgements, for 20
// and 10 bytes, and the peer must receive them whole, since a message cut short could not be told
// from a complete one.
TEST(DataExchange, ClearQueueLetsTheMessageInFlightFinish) {
    Pipe pipe;
    const QByteArray message = bytes(30);
    pipe.das.write(message);
    pipe.das.write("dropped 1");
    pipe.das.write("dropped 2");
    pipe.das.clearQueue();
    pipe.ack(QByteArray(1, char(20)));
    pipe.ack(QByteArray(1, char(20)));
    EXPECT_FALSE(pipe.das.busy());
    EXPECT_EQ(pipe.link.peripheral->bytesWrittenTo(DataExchange::txUuid()), message);
}

// Starting subscribes to both the incoming data and the acknowledgements of outgoing data, and
// stopping must undo both. As two unsubscriptions are confirmed, a listener sees the disconnected
// signal twice for one stop.
TEST(DataExchange, StartAndStopChainTheTwoSubscriptions) {
    Pipe pipe;
    EXPECT_TRUE(pipe.link.peripheral->isSubscribed(DataExchange::rxUuid()));
    EXPECT_TRUE(pipe.link.peripheral->isSubscribed(DataExchange::txAckUuid()));
    QSignalSpy down(&pipe.das, &Service::disconnected);
    EXPECT_TRUE(pipe.das.stop());
    EXPECT_FALSE(pipe.link.peripheral->isSubscribed(DataExchange::rxUuid()));
    EXPECT_FALSE(pipe.link.peripheral->isSubscribed(DataExchange::txAckUuid()));
    // Each confirmed unsubscription reports the service stopped.
    ASSERT_TRUE(processUntil([&] { return down.size() == 2; }));
}

} // namespace
} // namespace qov::bluetooth
