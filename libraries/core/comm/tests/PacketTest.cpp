/*
 * Checks, without any connection, the pure parts that the command channel rests on: cutting a body
 * into sub-packets, sorting I/O errors into driver error types, and hashing message keys. The
 * tests are mostly tables of inputs and expected results, and the exact error texts are part of
 * what is checked.
 */
#include "core/comm/Packet.h"
#include "core/comm/ErrorKind.h"
#include "core/comm/MessageKey.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::comm {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SubPackets, SplitsABodyOrSaysWhyNot) {
    struct Case {
        const char* name;
        Bytes body;
        std::vector<Bytes> parts;
        std::string error;
    };
    // An empty `error` marks a body that must split into `parts`; otherwise the text must match
    // and `parts` is not looked at. In "leftover of 3", the first sub-packet takes 4 + 1 of the 8
    // bytes, and the 3 that remain cannot hold a size.
    const Case cases[] = {
        {"empty body", {}, {}, ""},
        {"one", {2, 0, 0, 0, 7, 8}, {{7, 8}}, ""},
        {"empty sub-packet among others", {0, 0, 0, 0, 1, 0, 0, 0, 9}, {{}, {9}}, ""},
        {"leftover of 3",
         {1, 0, 0, 0, 5, 1, 2, 3},
         {},
         "Invalid message response; could not retrieve size of sub-packet"},
        {"leftover of 1",
         {0, 0, 0, 0, 1},
         {},
         "Invalid message response; could not retrieve size of sub-packet"},
        {"size beyond the end",
         {1, 0, 0, 0, 5, 9, 0, 0, 0, 1, 2},
         {},
         "Invalid message response; insufficient sub-packet bytes (2 received instead of 9)"},
        {"size near 2^32",
         {0xff, 0xff, 0xff, 0xff, 1},
         {},
         "Invalid message response; insufficient sub-packet bytes (1 received instead of "
         "4294967295)"},
    };
    std::vector<SubPacket> views{SubPacket{}}; // reused: cleared first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = findSubPackets(c.body, views);
        if (!c.error.empty()) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, driver::ErrorType::exception);
            EXPECT_EQ(error->message, c.error);
            continue;
        }
        ASSERT_FALSE(error);
        // Asserted rather than expected, because the loop below indexes `parts` by the number of
        // views.
        ASSERT_EQ(views.size(), c.parts.size());
        for (std::size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(Bytes(views[i].data, views[i].data + views[i].size), c.parts[i]);
        }
    }
}

TEST(ErrorKind, OnlyAGoneConnectionCountsAsPortClosed) {
    namespace error = boost::asio::error;
    // A time-out stays an `exception` here although the connection is finished; `readPacketFrom`
    // reports that case through `streamIntact` instead, which makes the receive loop give up.
    const std::pair<boost::system::error_code, driver::ErrorType> cases[] = {
        {make_error_code(error::connection_aborted), driver::ErrorType::portClosed},
        {make_error_code(error::bad_descriptor), driver::ErrorType::portClosed},
        {make_error_code(error::connection_reset), driver::ErrorType::portClosed},
        {make_error_code(error::not_connected), driver::ErrorType::portClosed},
        {make_error_code(error::eof), driver::ErrorType::portClosed},
        {make_error_code(boost::asio::ssl::error::stream_truncated), driver::ErrorType::portClosed},
        {make_error_code(error::operation_aborted), driver::ErrorType::exception},
        {make_error_code(error::timed_out), driver::ErrorType::exception},
        {make_error_code(error::broken_pipe), driver::ErrorType::exception},
        {boost::system::error_code(0x14000410, error::get_ssl_category()),
         driver::ErrorType::exception},
    };
    for (const auto& [code, kind] : cases) {
        EXPECT_EQ(toErrorType(code), kind) << code.message();
    }
}

TEST(MessageKey, HashesByCantorPairingThatWraps) {
    const MessageKeyHash hash;
    // The expected value is the second field plus half of s * (s + 1), where s is the sum of both
    // fields.
    EXPECT_EQ(hash({static_cast<Command>(0), 0}), 0u);
    EXPECT_EQ(hash({static_cast<Command>(1), 2}), 8u);    // 2 + 3 * 4 / 2
    EXPECT_EQ(hash({static_cast<Command>(23), 0}), 276u); // 23 * 24 / 2
    // (c + i)(c + i + 1) wraps modulo 2^32 before the halving
    const std::uint32_t s = 5u + 0x10000u;
    // Here s is 65541 and s * (s + 1) is 2^32 + 720926. The wrap leaves 720926, half of it is
    // 360463, and adding 65536 gives 425999. Halving in 64 bits would add another 2^31.
    const std::uint32_t expected = 0x10000u + ((s * (s + 1u)) >> 1);
    EXPECT_EQ(hash({static_cast<Command>(5), 0x10000}), expected);
    // The fields add up to 0, so the product is 0 and just the -1 remains, as an unsigned value.
    EXPECT_EQ(hash({static_cast<Command>(1), -1}), 0xffffffffu); // -1 + 0
}

} // namespace
} // namespace qov::comm
