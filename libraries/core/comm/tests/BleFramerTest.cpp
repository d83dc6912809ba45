/*
 * Exercises the framer in both directions: bytes pushed in until a packet completes, and packets
 * built for sending. The `packet` helper writes the expected wire layout by hand, and `feed`
 * records what the framer shows at the byte that completes a packet, so the tests check the timing
 * as well as the content. Between them they cover noise, sync bytes inside data, chunked input,
 * oversized payloads and allocation.
 */
#include "core/comm/BleFramer.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qov::comm {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// What one completed packet held.
struct Received {
    std::uint8_t cmd;
    std::uint8_t info;
    std::uint8_t value;
    Bytes payload;
    // True when the packet announced more payload than the framer kept.
    bool truncated;

    bool operator==(const Received& o) const {
        return cmd == o.cmd && info == o.info && value == o.value && payload == o.payload &&
               truncated == o.truncated;
    }
};

/// Pushes byte by byte and records every packet at the byte that completes it, with the
/// index of that byte.
std::vector<std::pair<std::size_t, Received>> feed(BleFramer& framer, const Bytes& bytes) {
    std::vector<std::pair<std::size_t, Received>> out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (framer.push(bytes[i])) {
            // The payload is copied out right away, before further bytes are pushed into the
            // framer.
            const auto* p = framer.rxPayload();
            out.push_back({i,
                           {framer.rx.cmd, framer.rx.info, framer.rx.value,
                            Bytes(p, p + framer.rxLength()), framer.truncated()}});
        }
    }
    return out;
}

// Six header bytes and then the payload, with the length low byte first: 1000 bytes give 0xE8
// 0x03. The length field has 16 bits, so a payload must stay below 65536 bytes.
Bytes packet(std::uint8_t cmd, std::uint8_t info, std::uint8_t value, const Bytes& payload) {
    Bytes out{0x2D,
              cmd,
              info,
              value,
              std::uint8_t(payload.size() & 0xFF),
              std::uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(BleFramer, SkipsNoiseAndCompletesAHeaderOnlyPacketAtItsLastByte) {
    BleFramer framer;
    // The byte at index 0 is noise and the header fills indexes 1 to 6. With a length of 0 the
    // packet is complete at index 6.
    const auto got = feed(framer, {0x00, 0x2D, 0x01, 0x0B, 0x00, 0x00, 0x00});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 6u);
    EXPECT_EQ(got[0].second, (Received{1, 11, 0, {}, false}));
    // Ties the raw values 1 and 11 to their enumerators.
    EXPECT_EQ(static_cast<BleCmd>(framer.rx.cmd), BleCmd::request);
    EXPECT_EQ(static_cast<BleInfo>(framer.rx.info), BleInfo::publicKeyApp);
}

TEST(BleFramer, SeparatesPacketsAndKeepsSyncBytesInsidePayloadsAndFields) {
    // A payload full of 0x2D, then a header whose value and length bytes are 0x2D, then a
    // header-only packet that must not report the earlier length.
    const Bytes first = packet(2, 16, 0, {0x2D, 0x2D, 0x00, 0x2D});
    // The payload size is chosen so that both length bytes are 0x2D too; a framer that
    // resynchronised on that byte would lose its place here.
    const Bytes second = packet(2, 4, 0x2D, Bytes(0x2D2D, 0x2D));
    const Bytes third = packet(7, 0, 3, {});
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    BleFramer framer;
    const auto got = feed(framer, stream);
    ASSERT_EQ(got.size(), 3u);
    // The first packet has 6 + 4 = 10 bytes and completes at index 9; the second has 6 + 11565 =
    // 11571 and completes at index 11580.
    EXPECT_EQ(got[0].first, first.size() - 1);
    EXPECT_EQ(got[0].second, (Received{2, 16, 0, {0x2D, 0x2D, 0x00, 0x2D}, false}));
    // 0x2D2D = 11565 bytes announced: completes after all of them, flagged, 2048 kept.
    EXPECT_EQ(got[1].first, first.size() + second.size() - 1);
    EXPECT_EQ(got[1].second, (Received{2, 4, 0x2D, Bytes(2048, 0x2D), true}));
    // The third packet adds 6 bytes, so it completes at index 11586. Its empty payload and clear
    // flag show that nothing carries over from the truncated one.
    EXPECT_EQ(got[2].first, stream.size() - 1);
    EXPECT_EQ(got[2].second, (Received{7, 0, 3, {}, false}));
}

TEST(BleFramer, APacketSplitOverChunksCompletesOnlyOnItsLastByte) {
    const Bytes whole = packet(2, 30, 0, {'n', 'e', 't'});
    BleFramer framer;
    // The 9 bytes come as 4, 3 and 2: the first cut falls inside the header, the second after the
    // first payload byte.
    EXPECT_FALSE(framer.pushBytes(whole.data(), 4));
    EXPECT_FALSE(framer.pushBytes(whole.data() + 4, 3));
    EXPECT_TRUE(framer.pushBytes(whole.data() + 7, 2));
    EXPECT_EQ(framer.rxLength(), 3);
    EXPECT_EQ(framer.rxPayload()[2], 't');

    // resetReceive drops a packet under way.
    EXPECT_FALSE(framer.pushBytes(whole.data(), 7));
    framer.resetReceive();
    EXPECT_TRUE(framer.inHeader);
    EXPECT_EQ(framer.position, 0);
    // Without the reset, these bytes would continue the old packet, which still lacked two payload
    // bytes. Info 9 instead of 30 shows that a new header was read.
    const Bytes next = packet(1, 9, 0, {});
    EXPECT_TRUE(framer.pushBytes(next.data(), std::uint16_t(next.size())));
    EXPECT_EQ(framer.rx.info, 9);
}

TEST(BleFramer, BuildsUpTo2048PayloadBytesAndRefusesMore) {
    BleFramer framer;
    const Bytes payload(1000, 0xAB);
    // The result is the length of the whole packet, 6 + 1000.
    EXPECT_EQ(
        framer.build(BleCmd::response, BleInfo::networkInfoApp, 5, payload.data(), payload.size()),
        1006);
    const BleHeader h = framer.tx;
    // 1000 is 0x03E8, so the low byte 0xE8 goes before 0x03.
    EXPECT_EQ((Bytes{h.header, h.cmd, h.info, h.value, std::uint8_t(h.length & 0xFF),
                     std::uint8_t(h.length >> 8)}),
              (Bytes{0x2D, 2, 17, 5, 0xE8, 0x03}));
    EXPECT_EQ(framer.txPayload()[999], 0xAB);

    const Bytes full(2048, 1);
    // The largest payload accepted: 6 + 2048 = 2054.
    EXPECT_EQ(framer.build(BleCmd::response, BleInfo::log, 0, full.data(), full.size()), 2054);

    // Over the buffer, and sizes that 16 bits would wrap to small ones: nothing copied.
    const Bytes big(65536 + 3, 7);
    // 65539 cut to 16 bits would be 3 and look acceptable, so the limit has to be checked on the
    // full size.
    for (const std::size_t size : {std::size_t(2049), std::size_t(65536 + 3)}) {
        EXPECT_EQ(framer.build(BleCmd::swUpdate, BleInfo::swUpdateData, 0, big.data(), size), 0)
            << size;
        // The length and the first byte are still those of the previous build; a copy from `big`
        // would have put a 7 there.
        EXPECT_EQ(framer.tx.length, 2048);
        EXPECT_EQ(framer.txPayload()[0], 1);
    }
}

TEST(BleFramer, ReceivingAndBuildingAllocateNothing) {
    BleFramer framer;
    // 3000 bytes exceed the 2048 that are kept, so the truncating path is measured as well.
    const Bytes stream = packet(2, 58, 0, Bytes(3000, 0x2D));
    const Bytes payload(2048, 3);
    // Sampled after the test's own vectors exist, so that their allocations are not counted.
    const long before = testsupport::allocationCount();
    framer.pushBytes(stream.data(), std::uint16_t(stream.size()));
    framer.build(BleCmd::response, BleInfo::log, 0, payload.data(), payload.size());
    EXPECT_EQ(testsupport::allocationCount(), before);
}

} // namespace
} // namespace qov::comm
