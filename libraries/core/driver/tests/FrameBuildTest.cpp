/*
 * Feeds raw record bytes straight into the frame reassembly, with no network, and checks which
 * images come out, in what order, with which bytes and which logged errors. The fixture holds two
 * reassemblers on the same signals: one does its late work at once, the other hands it to a queue
 * that the test drains by hand. Feeding goes to whichever of them is the current target. A frame
 * left unfinished gets its second try when the second newer frame of its stream starts, which is
 * why many tests send two small frames afterwards.
 */
#include "core/driver/socket/FrameBuild.h"
#include "core/image/FrameTag.h"
#include "core/log/Hub.h"
#include "tools/peer/UdpSender.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace qov::comm {
namespace {

using peer::Bytes;

// Counts up from the seed and wraps after 255, so seed 3 gives 3, 4, ... 255, 0, 1. Different
// seeds give frames that differ in every byte.
Bytes frameBytes(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

class FrameBuildTest : public ::testing::Test {
protected:
    // The image slot also copies the block's bytes at the moment of the signal, so later
    // comparisons show what was handed on then, whatever happens to the block afterwards.
    FrameBuildTest() : build(images, headers) {
        images.connect([this](const driver::StreamedImage& image) {
            got.push_back(image);
            const auto& block = *image.data;
            gotBytes.emplace_back(block.data(), block.data() + block.size());
        });
        // Counts each record whose header is signalled, including those whose frame is then
        // dropped.
        headers.connect([this](const RecordHeader&) { ++headerCount; });
        logConnection =
            log::connect(log::Level::error,
                         [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                             const std::lock_guard<std::mutex> lock(mutex);
                             errors.push_back(*text);
                         });
    }

    // Splits one record into its header and the tag and data bytes behind it. The header is copied
    // out because a byte vector promises no alignment for it. A record must hold at least a whole
    // header.
    void feed(const Bytes& record, std::uint64_t time = 7) {
        RecordHeader header;
        std::memcpy(&header, record.data(), sizeof header);
        target->handleData(header, record.data() + sizeof header, time);
    }
    void feed(const std::vector<Bytes>& records) {
        for (const auto& r : records) {
            feed(r);
        }
    }
    // Searching backwards from position 0 can match only at the start of the text. An empty prefix
    // matches everything, so errorsStartingWith("") is the number of all errors.
    std::size_t errorsStartingWith(const std::string& prefix) {
        const std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& e : errors) {
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    driver::StreamedImageSignal images;
    driver::HeaderSignal headers;
    FrameBuild build;
    /// Work `stepped` leaves for later, as the stream thread's queue would hold it.
    std::deque<std::function<void()>> waiting;
    // Its third argument puts work in the queue and runs nothing. The queue is declared first, so
    // it still exists while this object is destroyed.
    std::unique_ptr<FrameBuild> stepped =
        std::make_unique<FrameBuild>(images, headers, [this](std::function<void()> work) {
            waiting.push_back(std::move(work));
        });
    // The reassembler that feed() uses. A test that points it at the stepped one sets it back at
    // its end.
    FrameBuild* target = &build;
    std::vector<driver::StreamedImage> got;
    std::vector<Bytes> gotBytes;
    int headerCount = 0;
    std::mutex mutex;
    std::vector<std::string> errors;
    log::Connection logConnection;
};

TEST_F(FrameBuildTest, PiecesInAnyOrderCompleteTheirFrame) {
    const Bytes data = frameBytes(5000, 3);
    // 5000 bytes in pieces of 1400 are three full pieces and one of 800. The first record carries
    // the tag as well as the first piece.
    ASSERT_EQ(peer::frameRecords({11, 2, data, 1400}).size(), 4u);
    struct Case {
        const char* name;
        std::uint32_t id;
        std::vector<Bytes> order;
    };
    // The tag record must come first: pieces before it match no frame. Each case is a frame
    // of its own: the same frame again would be a repeat.
    const Case cases[] = {
        {"in order", 11, peer::frameRecords({11, 2, data, 1400})},
        {"one record", 12, peer::frameRecords({12, 2, data, 8000})},
        {"data reversed", 13,
         [&] {
             // Reversing puts the tag record last; the next two lines move it to the front, which
             // gives the order 0, 3, 2, 1.
             auto r = peer::reversed(peer::frameRecords({13, 2, data, 1400}));
             r.insert(r.begin(), r.back());
             r.pop_back();
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        gotBytes.clear();
        feed(c.order);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].frameId, c.id);
        // Counts image bytes only, without header or tag.
        EXPECT_EQ(got[0].received, data.size());
        EXPECT_EQ(got[0].time, 7u);
        ASSERT_TRUE(got[0].tag);
        EXPECT_EQ(got[0].tag->streamId, 2u);
        EXPECT_EQ(gotBytes[0], data);
    }
    EXPECT_EQ(errorsStartingWith(""), 0u);
}

TEST_F(FrameBuildTest, InterleavedStreamsComplete) {
    const Bytes a = frameBytes(3000, 1);
    const Bytes b = frameBytes(2000, 9);
    // Each frame has three records: 1000 bytes each for the first, then 700, 700 and 600 for the
    // second. Both are pending at once, and the streams must not disturb each other.
    feed(
        peer::interleaved(peer::frameRecords({1, 0, a, 1000}), peer::frameRecords({2, 1, b, 700})));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(gotBytes[0], a);
    EXPECT_EQ(gotBytes[1], b);
}

TEST_F(FrameBuildTest, RepeatedRecordsAreIgnoredAndEveryFrameIsHandedOnOnce) {
    // A piece that comes twice counts once: the frame completes with its last missing piece.
    const Bytes c = frameBytes(3000, 4);
    auto records = peer::frameRecords({2, 0, c, 1000});
    feed(records[0]);
    feed(records[1]);
    feed(records[1]);
    feed(records[0]);
    // 4000 bytes of pieces have arrived by now, but only 2000 different ones. Adding up lengths
    // alone would have taken the frame for complete.
    EXPECT_TRUE(got.empty());
    feed(records[2]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].received, 3000u);
    EXPECT_EQ(gotBytes[0], c);
    // Repeats of a frame already handed on, its first record too, are dropped quietly.
    feed(records[2]);
    feed(records[0]);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(errorsStartingWith(""), 0u);
    // The same frame id with another tag is another frame: the scanner started afresh.
    const Bytes d = frameBytes(500, 77);
    feed(peer::frameRecords({2, 0, d, 1000}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(gotBytes[1], d);

    // Two streams, one record in three repeated: each frame once, whole and in time.
    got.clear();
    gotBytes.clear();
    std::vector<Bytes> sent;
    std::vector<Bytes> expected;
    for (std::uint32_t id = 10; id < 16; ++id) {
        // Sizes run from 2510 to 2515, so each frame takes four records of at most 700 bytes: 24
        // in all, and 8 repeats make 32.
        expected.push_back(frameBytes(2500 + id, static_cast<std::uint8_t>(id)));
        const auto mine = peer::frameRecords({id, id % 2, expected.back(), 700});
        sent.insert(sent.end(), mine.begin(), mine.end());
    }
    const auto repeated = peer::repeatedEvery(sent, 3);
    ASSERT_EQ(repeated.size(), sent.size() + sent.size() / 3);
    EXPECT_EQ(repeated[4], sent[2]); // after the record that followed it
    feed(repeated);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].frameId, 10 + i);
        EXPECT_EQ(got[i].received, expected[i].size());
        EXPECT_EQ(gotBytes[i], expected[i]);
    }
    EXPECT_EQ(errorsStartingWith(""), 0u);
}

TEST_F(FrameBuildTest, AnUnfinishedOrBadFrameIsTriedOnceMoreThenFreed) {
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "lost piece" : "bad checksum");
        got.clear();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            errors.clear();
        }
        // The last argument spoils the checksum. One round thus has a good checksum and a missing
        // piece, the other all its pieces and a wrong checksum.
        const auto first = peer::frameRecords({100, 5, frameBytes(3000, 1), 1000, !lost});
        feed(lost ? peer::without(first, 1) : first);
        // Only the complete frame is checked at this point. The one with a gap is still waiting
        // for its piece.
        const auto mismatches = errorsStartingWith("Image checksums do not match for 100: ");
        EXPECT_EQ(mismatches, lost ? 0u : 1u);
        // One newer frame is not enough to push 100 out, so the count must not move. Frame 102 is
        // the second, and the retry then logs one more mismatch.
        feed(peer::frameRecords({101, 5, frameBytes(10, 0), 1000}));
        EXPECT_EQ(errorsStartingWith("Image checksums do not match for 100: "), mismatches);
        feed(peer::frameRecords({102, 5, frameBytes(10, 0), 1000}));
        EXPECT_EQ(errorsStartingWith("Image checksums do not match for 100: "), mismatches + 1);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].frameId, 101u);
        EXPECT_EQ(got[1].frameId, 102u);
        // Freed: a late piece finds no frame.
        feed(first[1]);
        EXPECT_EQ(
            errorsStartingWith("Cannot match packet to existing frame ID 100 (1000:1000 of 3000)"),
            1u);
    }
}

TEST_F(FrameBuildTest, AnUnfinishedFrameHandedOnReadsZerosWhereItsPiecesAreMissing) {
    // The scanner's frame has zeros where the lost piece was, so its checksum matches the
    // frame as reassembled; the heap first hands out blocks of that size dirty.
    Bytes data = frameBytes(3000, 1);
    // Exactly the range of the second record, which is the one withheld below.
    std::fill(data.begin() + 1000, data.begin() + 2000, 0);
    // Each block is freed at the end of its round, so the reassembly is likely to be given this
    // memory. A gap left unwritten would then show 0xab in place of zeros.
    for (int i = 0; i < 4; ++i) {
        DataBlock dirty(data.size());
        std::memset(dirty.data(), 0xab, dirty.size());
    }
    feed(peer::without(peer::frameRecords({100, 5, data, 1000}), 1));
    feed(peer::frameRecords({101, 5, frameBytes(10, 0), 1000}));
    feed(peer::frameRecords({102, 5, frameBytes(10, 0), 1000}));
    // Frame 100 is handed on when 102 starts, before 102 itself completes: hence the order 101,
    // 100, 102.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].frameId, 101u);
    EXPECT_EQ(got[1].frameId, 100u);
    EXPECT_EQ(got[1].received, 2000u);
    EXPECT_EQ(gotBytes[1], data);
    EXPECT_EQ(errorsStartingWith(""), 0u);
}

TEST_F(FrameBuildTest, ALargeUnfinishedFrameIsTriedOnceMoreBetweenLaterRecords) {
    // Frames of 3 MiB in pieces of 64 KiB; the zeros of `zeroed` pieces are the scanner's.
    constexpr std::size_t piece = 64 * 1024;
    // The indices in lost must ascend, with 0 first if present, because the removal below relies
    // on it. A case matches only if each lost piece is also zeroed.
    struct Case {
        const char* name;
        std::vector<std::size_t> lost;
        std::vector<std::size_t> zeroed;
        bool matches;
    };
    const Case cases[] = {
        {"a zero piece lost inside", {20}, {20}, true},
        {"the first and last pieces lost, both zeros", {0, 47}, {0, 47}, true},
        {"a piece of data lost inside", {20}, {}, false},
        {"pieces of data lost near the start", {1, 2, 30}, {30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = frameBytes(48 * piece, 3);
        for (const std::size_t z : c.zeroed) {
            std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(z * piece), piece, 0);
        }
        auto records = peer::frameRecords({200, 6, data, piece});
        // Removes from the highest index down, so that the lower ones keep their meaning: for {1,
        // 2, 30} first 30, then 2, then 1. It stops at piece 0, whose record carries the tag
        // without which the frame could not start.
        for (auto it = c.lost.rbegin(); it != c.lost.rend() && *it != 0; ++it) {
            records = peer::without(records, *it);
        }
        if (c.lost.front() == 0) {
            // The tag record keeps its tag and loses its piece.
            RecordHeader header;
            std::memcpy(&header, records[0].data(), sizeof header);
            records[0].resize(sizeof header + header.tagLength);
            header.dataLength = 0;
            std::memcpy(records[0].data(), &header, sizeof header);
        }
        // What the reassembled frame should look like, with zeros for every lost piece. Its hash
        // is the one expected in the mismatch text.
        Bytes gapped = data;
        for (const std::size_t l : c.lost) {
            std::fill_n(gapped.begin() + static_cast<std::ptrdiff_t>(l * piece), piece, 0);
        }
        const std::string mismatch = "Image checksums do not match for 200: tag had " +
                                     std::to_string(XXH32(data.data(), data.size(), 0)) +
                                     " but data was " +
                                     std::to_string(XXH32(gapped.data(), gapped.size(), 0));
        // At once, and step by step between the records that follow: the same outcome.
        for (FrameBuild* b : {&build, stepped.get()}) {
            SCOPED_TRACE(b == &build ? "at once" : "stepped");
            target = b;
            got.clear();
            gotBytes.clear();
            {
                const std::lock_guard<std::mutex> lock(mutex);
                errors.clear();
            }
            feed(records);
            feed(peer::frameRecords({201, 6, frameBytes(10, 0), 1000}));
            feed(peer::frameRecords({202, 6, frameBytes(10, 0), 1000}));
            std::size_t steps = 0;
            // The two newer frames must pass without waiting for the late try, which so far sits
            // in the queue and has neither handed on nor logged anything.
            if (b == stepped.get()) {
                EXPECT_EQ(got.size(), 2u);
                EXPECT_EQ(errorsStartingWith(""), 0u);
                for (; !waiting.empty(); ++steps) {
                    // Taken off the queue before it runs, because a step may queue the next one.
                    // The loop therefore goes on until the queue is empty and not for a fixed
                    // count.
                    auto work = std::move(waiting.front());
                    waiting.pop_front();
                    work();
                }
                // More than one step shows that the work on a large frame is divided, leaving room
                // for records in between.
                EXPECT_GT(steps, 1u);
            }
            ASSERT_EQ(got.size(), c.matches ? 3u : 2u);
            EXPECT_EQ(got[0].frameId, 201u);
            if (c.matches) {
                // Done at once, the late frame comes out when 202 starts, at index 1. Stepped, it
                // comes after 202, at index 2.
                const auto& late = b == &build ? got[1] : got[2];
                const auto& lateBytes = b == &build ? gotBytes[1] : gotBytes[2];
                EXPECT_EQ(late.frameId, 200u);
                // With one piece of 65536 bytes lost, 3145728 becomes 3080192.
                EXPECT_EQ(late.received, data.size() - c.lost.size() * piece);
                // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
                EXPECT_TRUE(lateBytes == data);
                EXPECT_EQ(errorsStartingWith(""), 0u);
            } else {
                // The full text must appear once, and the next line rules out any other error.
                EXPECT_EQ(errorsStartingWith(mismatch), 1u);
                EXPECT_EQ(errorsStartingWith(""), 1u);
            }
        }
    }
    target = &build;
}

TEST_F(FrameBuildTest, ALateTryStillWaitingEndsWithItsReassembly) {
    constexpr std::size_t piece = 64 * 1024;
    Bytes data = frameBytes(48 * piece, 3);
    // The missing piece is all zeros, so the late try would succeed if it were carried through.
    // Its absence below is therefore due to the reassembler's end and not to a mismatch.
    std::fill_n(data.begin() + 20 * piece, piece, 0);
    target = stepped.get();
    feed(peer::without(peer::frameRecords({300, 7, data, piece}), 20));
    feed(peer::frameRecords({301, 7, frameBytes(10, 0), 1000}));
    feed(peer::frameRecords({302, 7, frameBytes(10, 0), 1000}));
    // Without queued work the rest of the test would prove nothing.
    ASSERT_FALSE(waiting.empty());
    // Switched before the reset, so that target does not point at a destroyed object.
    target = &build;
    stepped.reset();
    // The steps belong to the test's queue and outlive the reassembler. Running them now must
    // neither touch it nor hand on frame 300.
    while (!waiting.empty()) {
        auto work = std::move(waiting.front());
        waiting.pop_front();
        work();
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].frameId, 302u);
    EXPECT_EQ(errorsStartingWith(""), 0u);
}

TEST_F(FrameBuildTest, LargeFramesAreBuiltInBlocksReadiedBetweenThem) {
    // Frames of 8 MiB: after each whole one the next block is readied by queued steps,
    // which may still be waiting when the next frame starts.
    constexpr std::size_t piece = 64 * 1024;
    const Bytes first = frameBytes(128 * piece, 1);
    Bytes second = frameBytes(128 * piece, 2);
    // Zeros at the scanner too, so the frame still matches its checksum when this piece is lost.
    std::fill_n(second.begin() + 90 * piece, piece, 0);
    const Bytes third = frameBytes(128 * piece, 3);
    target = stepped.get();
    // Runs at most the given number of steps, so a test can stop partway through the preparation
    // of a block.
    const auto run = [this](std::size_t steps) {
        for (; steps != 0 && !waiting.empty(); --steps) {
            auto work = std::move(waiting.front());
            waiting.pop_front();
            work();
        }
    };
    feed(peer::frameRecords({400, 8, first, piece}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(waiting.empty());
    // Only one step, so that frame 401 can start while its block is still being readied.
    run(1);
    // Its first record twice; its piece 90 lost, then pushed out and handed on with zeros.
    const auto records = peer::frameRecords({401, 8, second, piece});
    // The sequence fed next begins with this record again. The repeat must not start the frame
    // over.
    feed(records[0]);
    feed(peer::without(records, 90));
    run(1000);
    feed(peer::frameRecords({402, 8, third, piece}));
    run(1000);
    feed(peer::frameRecords({403, 8, frameBytes(10, 0), 1000}));
    run(1000);
    // Frame 401 lacks a piece, so 402 and 403 overtake it, and it comes last: 400, 402, 403, 401.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].frameId, 402u);
    EXPECT_TRUE(gotBytes[1] == third);
    EXPECT_EQ(got[2].frameId, 403u);
    EXPECT_EQ(got[3].frameId, 401u);
    EXPECT_EQ(got[3].received, second.size() - piece);
    EXPECT_TRUE(gotBytes[0] == first);
    EXPECT_TRUE(gotBytes[3] == second);
    EXPECT_EQ(errorsStartingWith(""), 0u);
    target = &build;
}

TEST_F(FrameBuildTest, ABlockLeftByAFailedFrameServesTheNextWithNothingOfItsOwn) {
    // 500 fails and leaves its block, full of its bytes, to the next frame that starts:
    // 503, whose piece 7 (zeros at the scanner) is lost and must read as zeros.
    constexpr std::size_t piece = 64 * 1024;
    Bytes last = frameBytes(128 * piece, 9);
    std::fill_n(last.begin() + 7 * piece, piece, 0);
    target = stepped.get();
    const auto runAll = [this] {
        while (!waiting.empty()) {
            auto work = std::move(waiting.front());
            waiting.pop_front();
            work();
        }
    };
    // The lost piece holds data, not zeros, so the late try must fail. The start of 502 is what
    // pushes 500 out.
    feed(peer::without(peer::frameRecords({500, 9, frameBytes(128 * piece, 1), piece}), 5));
    feed(peer::without(peer::frameRecords({501, 9, frameBytes(128 * piece, 2), piece}), 5));
    feed(peer::without(peer::frameRecords({502, 9, frameBytes(128 * piece, 3), piece}), 5));
    runAll();
    EXPECT_EQ(errorsStartingWith("Image checksums do not match for 500: "), 1u);
    feed(peer::without(peer::frameRecords({503, 9, last, piece}), 7));
    runAll();
    // This frame pushes out 502, and 505 then pushes out 503, whose gap matches the zeros at the
    // scanner.
    feed(peer::frameRecords({504, 9, frameBytes(10, 0), 1000}));
    feed(peer::frameRecords({505, 9, frameBytes(10, 0), 1000}));
    runAll();
    // 500, 501 and 502 all fail, which leaves 504, 505 and finally 503. A byte of the block's
    // former frame in piece 7 would have spoilt the checksum of 503 too.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].frameId, 503u);
    EXPECT_TRUE(gotBytes[2] == last);
    target = &build;
}

TEST_F(FrameBuildTest, DropsWhatItCannotOrShouldNotHold) {
    // A frame of no bytes is whole at its tag record.
    feed(peer::frameRecords({1, 0, Bytes(), 1000}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].received, 0u);

    // Over the size bound: dropped and logged once.
    auto huge = peer::frameRecords({2, 0, frameBytes(10, 0), 1000})[0];
    // One byte over the limit of 67108864. The copy below puts it in the header's frame size, at
    // offset 12.
    const std::uint32_t size = FrameBuild::maxFrameSize + 1;
    std::memcpy(huge.data() + 12, &size, 4);
    feed(huge);
    feed(huge);
    EXPECT_EQ(errorsStartingWith("Dropping frame 2 of 67108865 bytes"), 1u);

    // A tag that is not a frame tag.
    auto bad = peer::frameRecords({3, 0, frameBytes(10, 0), 1000})[0];
    std::memset(bad.data() + 24, 0xff, 8);
    feed(bad);
    EXPECT_EQ(errorsStartingWith("Failed to recreate frame tag: "), 1u);

    // A piece outside its frame is not counted; the frame stays pending.
    auto records = peer::frameRecords({4, 0, frameBytes(20, 0), 10});
    auto outside = records[1];
    // The frame has 20 bytes and the piece 10, so an offset of 15 would end at 25. The copy below
    // writes it at offset 16 of the record.
    const std::uint32_t offset = 15;
    std::memcpy(outside.data() + 16, &offset, 4);
    feed(records[0]);
    feed(outside);
    EXPECT_EQ(got.size(), 1u);
    // The same piece at its true offset completes the frame, so the rejected one left no mark on
    // it.
    feed(records[1]);
    EXPECT_EQ(got.size(), 2u);

    // At most 32 streams; the 33rd is dropped and logged once.
    for (std::uint32_t stream = 1; stream < 40; ++stream) {
        feed(peer::frameRecords({50 + stream, stream, frameBytes(4, 0), 10}));
    }
    // Stream 0 is already known from the frames above, so 31 of the new ones fit, 1 to 31, each
    // with a frame of a single record.
    EXPECT_EQ(got.size(), 2u + 31u);
    EXPECT_EQ(errorsStartingWith("Dropping frames of stream 32: more than 32 streams"), 1u);
    // One empty frame, two oversized, one with a bad tag, two and one for frame 4, and 39 streams:
    // 46 headers, dropped records included.
    EXPECT_EQ(headerCount, 1 + 2 + 1 + 2 + 1 + 39);
}

} // namespace
} // namespace qov::comm
