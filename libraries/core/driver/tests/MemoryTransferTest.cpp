/*
 * Checks the block writes and reads of the socket driver, first the chunk arithmetic on its own
 * and then whole transfers against a loopback scanner. The fixture connects a fresh scanner for
 * each test. A test starts a transfer on the scanner's engine, waits on a promise that the
 * completion sets, and then compares the outcome with the packets and blocks the scanner recorded.
 * Callbacks fill the outcome while the test thread waits, so the outcome is read only after the
 * completion. Scripted replies must be in the model before the request goes out.
 */
#include "core/driver/socket/MemoryTransfer.h"
#include "core/driver/socket/Requests.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/wire/Convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>

namespace qov::driver {
namespace {

using comm::Command;
using peer::Bytes;
using peer::ScannerPeer;

// A write chunk holds up to 16384 bytes and a read chunk up to 65535, so 65536 bytes need a second
// read for a single byte.
TEST(MemoryChunks, SizesOffsetsAndProgress) {
    EXPECT_EQ(chunkCount(0, writeChunkSize), 0u);
    EXPECT_EQ(chunkCount(16384, writeChunkSize), 1u);
    EXPECT_EQ(chunkCount(40000, writeChunkSize), 3u);
    EXPECT_EQ(chunkCount(65536, readChunkSize), 2u);
    // Index 2 is the third chunk. It starts 2 * 16384 = 32768 bytes past the caller's offset and
    // carries the rest, 40000 - 32768 = 7232 bytes.
    const auto last = chunkHeader(Block::rawData, 10, 40000, writeChunkSize, 2);
    EXPECT_EQ(last.offset, 10 + 32768);
    EXPECT_EQ(last.size, 7232);
    EXPECT_TRUE(last.last);
    EXPECT_FALSE(chunkHeader(Block::rawData, 0, 40000, writeChunkSize, 1).last);
    EXPECT_EQ(chunkHeader(Block::rawData, 0, 65535, readChunkSize, 0).size, 65535);
    std::vector<int> write;
    for (std::size_t i = 0; i < 3; ++i) {
        // Sending fills the first half of the scale, and the share is rounded to the nearest
        // percent: 1 * 50 / 3 = 16.7 gives 17, while 2 * 50 / 3 = 33.3 gives 33.
        write.push_back(progressAt(i, 3, 50));
    }
    EXPECT_EQ(write, (std::vector<int>{0, 17, 33}));
    EXPECT_EQ(progressAt(1, 2, 50), 25);
}

TEST(MemoryChunks, RangeMustFitSigned32BitOffsets) {
    // The limit applies to the last byte, not to the end of the range: 2^31 bytes from offset 0
    // finish at byte 0x7fffffff, and so does one byte at 0x7fffffff.
    EXPECT_FALSE(checkTransferRange(0, 1ul << 31));
    EXPECT_FALSE(checkTransferRange(0x7fffffff, 1));
    // Refused are a negative offset, two ranges whose last byte would be 0x80000000, and a length
    // of ~0ul, where offset plus length wraps to 0 and a check on the plain sum would let it
    // through.
    for (const auto& [offset, length] : std::vector<std::pair<int, unsigned long>>{
             {-1, 1}, {0, (1ul << 31) + 1}, {0x7fffffff, 2}, {1, ~0ul}}) {
        const auto error = checkTransferRange(offset, length);
        ASSERT_TRUE(error) << offset << " " << length;
        EXPECT_EQ(error->code, ErrorType::exception);
    }
}

// Shared between the test thread and the transfer's callbacks, which hold a reference to it, so it
// has to outlive the transfer. Waiting on the promise orders the earlier progress entries before
// the test's reads, which is why those reads take no lock.
struct WriteOutcome {
    std::promise<boost::optional<Error>> done;
    std::mutex mutex;
    std::vector<int> progress;
    std::atomic<int> calls{0};
};

class MemoryTransfer : public ::testing::Test {
protected:
    void SetUp() override { scanner.connect(); }

    // Starts the transfer and returns at once with its canceller; the result arrives through the
    // outcome's promise.
    Canceller write(const Bytes& bytes, WriteOutcome& outcome, int offset = 0,
                    Block block = Block::rawData) {
        return writeMemory(
            *scanner.engine, block, offset, bytes.data(), bytes.size(),
            [&outcome](const boost::optional<Error>& error) {
                // Setting a promise twice throws, so only the first completion sets it. Later ones
                // are still counted, which lets a test prove that there was just one.
                if (++outcome.calls == 1) {
                    outcome.done.set_value(error);
                }
            },
            [&outcome](int percent) {
                const std::lock_guard<std::mutex> lock(outcome.mutex);
                outcome.progress.push_back(percent);
            });
    }

    struct ReadOutcome {
        boost::optional<Error> error;
        Bytes bytes;
        bool nullData = false;
        std::vector<int> progress;
    };

    // Turns the asynchronous read into a blocking one, waiting up to test::patience for the
    // completion.
    ReadOutcome read(unsigned long size, int offset = 0) {
        auto outcome = std::make_shared<ReadOutcome>();
        std::promise<void> done;
        readMemory(
            *scanner.engine, Block::rawData, offset, size,
            [&, outcome](const boost::optional<Error>& error, const unsigned char* data,
                         unsigned long length) {
                outcome->error = error;
                // Recorded apart from the bytes, because a null pointer and an empty result would
                // both leave the bytes empty.
                outcome->nullData = data == nullptr;
                if (data) {
                    outcome->bytes.assign(data, data + length);
                }
                // Set last, after the fields are filled, since this releases the thread that
                // returns them.
                done.set_value();
            },
            [outcome](int percent) { outcome->progress.push_back(percent); });
        EXPECT_EQ(done.get_future().wait_for(test::patience), std::future_status::ready);
        return *outcome;
    }

    static Bytes pattern(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The i / 251 term tells chunks apart. i * 7 alone repeats every 256 bytes, so all
            // 16384-byte chunks would look alike and a swapped pair would go unnoticed. With it,
            // byte 0 is 0 and byte 16384 is 65.
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        }
        return bytes;
    }

    test::LoopbackScanner scanner;
};

TEST_F(MemoryTransfer, WriteSendsChunksAndStoresThem) {
    const Bytes bytes = pattern(40000);
    WriteOutcome outcome;
    write(bytes, outcome, 100);
    EXPECT_FALSE(test::await(outcome.done.get_future()).is_initialized());
    // Sending the three chunks reports 0, 17 and 33, and their acknowledgements report 50, 67 and
    // 83. Each value counts only the chunks before it, so 100 is not reported; the completion
    // marks the end.
    EXPECT_EQ(outcome.progress, (std::vector<int>{0, 17, 33, 50, 67, 83}));
    const auto chunks = scanner.received(Command::writeMemory);
    ASSERT_EQ(chunks.size(), 3u);
    std::vector<std::uint16_t> sizes;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& p = chunks[i].payloads;
        ASSERT_EQ(p.size(), 2u);
        const auto header = comm::fromBytes<comm::hdr>(p[0].data(), p[0].size());
        // Chunk offsets count from the caller's offset within the block: 100, 16484 and 32868.
        EXPECT_EQ(header.offset, 100 + 16384 * static_cast<int>(i));
        EXPECT_EQ(header.last, i == 2);
        EXPECT_EQ(header.block, Block::rawData);
        sizes.push_back(header.size);
    }
    EXPECT_EQ(sizes, (std::vector<std::uint16_t>{16384, 16384, 7232}));
    Bytes stored = scanner.model.block(Block::rawData);
    // The block reaches to the end of the written range, 100 + 40000 bytes.
    ASSERT_EQ(stored.size(), 40100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored.begin() + 100));
}

TEST_F(MemoryTransfer, RequestsQueuedAroundAWriteGoOutWholeInOrderAndTakeTheirReplies) {
    // Chunk packets are longer than a TLS record; the requests before and after must still
    // reach the scanner as whole packets, in queue order, and find their own replies.
    const Bytes bytes = pattern(16384 * 4 + 100);
    std::promise<boost::optional<Error>> before;
    std::promise<boost::optional<Error>> after;
    std::promise<StatusInfo> status;
    requests::ping(*scanner.engine, "before",
                   [&](const boost::optional<Error>& e) { before.set_value(e); });
    WriteOutcome outcome;
    write(bytes, outcome);
    requests::getStatus(*scanner.engine, [&](const boost::optional<Error>& e, const StatusInfo& s) {
        EXPECT_FALSE(e);
        status.set_value(s);
    });
    requests::ping(*scanner.engine, "after",
                   [&](const boost::optional<Error>& e) { after.set_value(e); });
    EXPECT_FALSE(test::await(before.get_future()).is_initialized());
    EXPECT_FALSE(test::await(outcome.done.get_future()).is_initialized());
    test::await(status.get_future());
    EXPECT_FALSE(test::await(after.get_future()).is_initialized());

    const auto packets = scanner.peer.packets();
    std::vector<Command> commands;
    std::size_t chunk = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ASSERT_TRUE(packets[i].valid) << i;
        commands.push_back(packets[i].message.command);
        if (i != 0) {
            // Ids only have to grow along the queue here; the check does not ask for steps of one.
            EXPECT_GT(packets[i].message.id, packets[i - 1].message.id);
        }
        if (packets[i].message.command == Command::writeMemory) {
            // Byte for byte the packet of the chunk, however the records cut the stream.
            const comm::hdr header =
                chunkHeader(Block::rawData, 0, bytes.size(), writeChunkSize, chunk);
            // Advances the chunk counter, so the header above must be built first, from the old
            // value.
            const auto from = bytes.begin() + 16384 * static_cast<std::ptrdiff_t>(chunk++);
            // The expected packet reuses the received message, id included, and takes its payloads
            // from the source bytes. The comparison thus covers the framing as well as the data.
            EXPECT_EQ(packets[i].raw,
                      ScannerPeer::encode(packets[i].message,
                                          {comm::toBytes(header), Bytes(from, from + header.size)}))
                << "chunk " << chunk;
        }
    }
    EXPECT_EQ(commands,
              (std::vector<Command>{Command::ping, Command::writeMemory, Command::writeMemory,
                                    Command::writeMemory, Command::writeMemory,
                                    Command::writeMemory, Command::getStatus, Command::ping}));
    const Bytes stored = scanner.model.block(Block::rawData);
    ASSERT_EQ(stored.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored.begin()));
}

TEST_F(MemoryTransfer, UnaskedMessagesBetweenChunkRepliesReachTheirSignalInOrder) {
    // The receive loop and the transfer share one thread: messages the scanner sends while a
    // write awaits its replies are routed at once, and every reply still finds the write.
    std::atomic<int> chunk{0};
    // Each chunk is answered with a debug message followed by the real acknowledgement. A write
    // that took the first packet to arrive as its reply would fail here.
    scanner.model.answerWith(Command::writeMemory, [&](const peer::Packet& request) {
        const std::string text = "chunk " + std::to_string(chunk++);
        return std::vector<Bytes>{
            peer::ScannerModel::unasked(Command::debugMessage, {peer::ScannerModel::text(text)}),
            ScannerPeer::reply(request, {Bytes{1}})};
    });
    std::mutex mutex;
    std::vector<std::string> messages;
    // Declared after the mutex and the list that its slot uses, so it is destroyed, and the slot
    // disconnected, before they are.
    const boost::signals2::scoped_connection connection =
        scanner.engine->signals.debugMessage.connect([&](const std::string& text) {
            const std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(text);
        });
    WriteOutcome outcome;
    // One byte past three full chunks gives four chunks, hence four messages.
    write(pattern(16384 * 3 + 1), outcome);
    EXPECT_FALSE(test::await(outcome.done.get_future()).is_initialized());
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(messages, (std::vector<std::string>{"chunk 0", "chunk 1", "chunk 2", "chunk 3"}));
}

TEST_F(MemoryTransfer, ReadServesChunksFromTheBlock) {
    const Bytes bytes = pattern(100000);
    scanner.model.preload(Block::rawData, bytes);
    const auto outcome = read(100000);
    ASSERT_FALSE(outcome.error.is_initialized()) << outcome.error->message;
    EXPECT_EQ(outcome.bytes, bytes);
    // A read has no separate sending half, so two chunks report 0 and 50 on the full scale.
    EXPECT_EQ(outcome.progress, (std::vector<int>{0, 50}));
    const auto asks = scanner.received(Command::readMemory);
    ASSERT_EQ(asks.size(), 2u);
    const auto second =
        comm::fromBytes<comm::hdr>(asks[1].payloads[0].data(), asks[1].payloads[0].size());
    // The second request picks up right after the first 65535 bytes and asks for the remaining
    // 100000 - 65535 = 34465.
    EXPECT_EQ(second.offset, 65535);
    EXPECT_EQ(second.size, 34465);
    EXPECT_TRUE(second.last);
}

TEST_F(MemoryTransfer, ShortChunkFailsTheRead) {
    // One byte less than the first read chunk asks for.
    scanner.model.preload(Block::rawData, pattern(65534));
    const auto outcome = read(100000);
    ASSERT_TRUE(outcome.error.is_initialized());
    EXPECT_EQ(outcome.error->code, ErrorType::exception);
    EXPECT_EQ(outcome.error->message, "Wrong size returned when trying to read 65535 bytes at "
                                      "offset 0 from block raw data (got 65534 bytes)");
    // A short chunk is an error and not an early end of the data: the bytes that did arrive are
    // not handed over, and the second chunk is not requested.
    EXPECT_TRUE(outcome.nullData);
    EXPECT_EQ(scanner.received(Command::readMemory).size(), 1u);
}

// Zero bytes count as success in both directions, with a completion but no progress and no packet.
// The read hands over a null pointer, so callers must not take null as a sign of failure.
TEST_F(MemoryTransfer, EmptyTransfersSendNothing) {
    WriteOutcome outcome;
    write(Bytes(), outcome);
    EXPECT_FALSE(test::await(outcome.done.get_future()).is_initialized());
    const auto readOutcome = read(0);
    EXPECT_FALSE(readOutcome.error.is_initialized());
    EXPECT_TRUE(readOutcome.nullData);
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_TRUE(readOutcome.progress.empty());
    EXPECT_TRUE(scanner.received(Command::writeMemory).empty());
    EXPECT_TRUE(scanner.received(Command::readMemory).empty());
}

TEST_F(MemoryTransfer, FalseChunkAcknowledgementFails) {
    std::atomic<int> seen{0};
    // Only the second acknowledgement is 0; the others are 1.
    scanner.model.answerWith(Command::writeMemory, [&](const peer::Packet& request) {
        return std::vector<Bytes>{
            ScannerPeer::reply(request, {Bytes{static_cast<std::uint8_t>(++seen == 2 ? 0 : 1)}})};
    });
    WriteOutcome outcome;
    write(pattern(40000), outcome);
    const auto error = test::await(outcome.done.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->code, ErrorType::failed);
    // Every chunk went out before the first acknowledgement was read.
    EXPECT_TRUE(
        scanner.peer.waitFor([&] { return scanner.received(Command::writeMemory).size() == 3; }));
    // The wait above is needed because the write can fail on the second reply before the scanner
    // has taken in the third chunk. The error must name the id of the refused chunk, not that of
    // the first or last.
    const auto chunks = scanner.received(Command::writeMemory);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(error->message, "Message with command write memory (" +
                                  std::to_string(chunks[1].message.id) + ") failed.");
    // The first acknowledgement brought 50. The refused one ends the transfer before 67 is
    // reported.
    EXPECT_EQ(outcome.progress, (std::vector<int>{0, 17, 33, 50}));
}

// Invalid arguments are reported through the completion like any other error, and neither command
// reaches the scanner.
TEST_F(MemoryTransfer, BadRangesAndBadBlocksFailBeforeSending) {
    WriteOutcome negative;
    write(pattern(4), negative, -1);
    auto error = test::await(negative.done.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->code, ErrorType::exception);
    WriteOutcome unnamed;
    write(pattern(4), unnamed, 0, static_cast<Block>(777));
    error = test::await(unnamed.done.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->message, "Unrecognized Block: 777");
    std::promise<boost::optional<Error>> nothing;
    // Called directly, since the fixture's helper takes its pointer and length from one vector and
    // so cannot pair null with a length of 5.
    writeMemory(
        *scanner.engine, Block::rawData, 0, nullptr, 5,
        [&](const boost::optional<Error>& e) { nothing.set_value(e); }, nullptr);
    error = test::await(nothing.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->code, ErrorType::exception);
    // Two bytes from 0x7fffffff would put the second one at 0x80000000.
    const auto readOutcome = read(2, 0x7fffffff);
    ASSERT_TRUE(readOutcome.error.is_initialized());
    EXPECT_EQ(readOutcome.error->code, ErrorType::exception);
    EXPECT_TRUE(scanner.received(Command::writeMemory).empty());
    EXPECT_TRUE(scanner.received(Command::readMemory).empty());
}

TEST_F(MemoryTransfer, CancelCompletesOnceAndStopsTheChunks) {
    // Cancelled right after the first chunk went out (progress runs inside the transfer).
    std::promise<Canceller> canceller;
    // Progress may run before writeMemory has returned its canceller, so the callback blocks on
    // this future until the canceller is there. That works only because the callback runs on
    // another thread than this one. It is shared because get() is called twice.
    auto cancelNow = canceller.get_future().share();
    WriteOutcome outcome;
    const Bytes bytes = pattern(16384 * 40);
    canceller.set_value(writeMemory(
        *scanner.engine, Block::rawData, 0, bytes.data(), bytes.size(),
        [&outcome](const boost::optional<Error>& error) {
            if (++outcome.calls == 1) {
                outcome.done.set_value(error);
            }
        },
        [cancelNow](int) {
            cancelNow.get()();
            // Cancelling a second time must change nothing; the call count at the end shows it.
            cancelNow.get()();
        }));
    const auto error = test::await(outcome.done.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->code, ErrorType::cancelled);
    EXPECT_EQ(error->message, "");
    // A later request still runs and takes its own reply: the transfer gave the channel back.
    std::promise<boost::optional<Error>> after;
    const Bytes one = pattern(1);
    writeMemory(
        *scanner.engine, Block::rawData, 0, one.data(), 1,
        [&](const boost::optional<Error>& e) { after.set_value(e); }, nullptr);
    EXPECT_FALSE(test::await(after.get_future()).is_initialized());
    // One chunk of the forty came from the cancelled write, and the other packet is the later
    // one-byte write.
    EXPECT_EQ(scanner.received(Command::writeMemory).size(), 2u);
    EXPECT_EQ(outcome.calls, 1);
}

// Stays outside the fixture, whose SetUp would connect. The error still arrives through the
// completion, with a code and no text.
TEST(MemoryTransferOffline, NotConnectedAnswersPortClosed) {
    test::LoopbackScanner scanner;
    WriteOutcome outcome;
    const Bytes bytes(3);
    writeMemory(
        *scanner.engine, Block::rawData, 0, bytes.data(), bytes.size(),
        [&](const boost::optional<Error>& e) { outcome.done.set_value(e); }, nullptr);
    const auto error = test::await(outcome.done.get_future());
    ASSERT_TRUE(error.is_initialized());
    EXPECT_EQ(error->code, ErrorType::portClosed);
    EXPECT_EQ(error->message, "");
}

} // namespace
} // namespace qov::driver
