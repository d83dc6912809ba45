/*
 * Feeds parseStreamAddress replies made of an address, a newline and a port, then checks the two
 * parts it returns or the text of the error it raises. The address part is not validated, so an
 * empty one or "a" passes, while the port has to fit 16 bits.
 */
#include "core/driver/socket/StreamAddress.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::driver {
namespace {

TEST(StreamAddress, ReadsAddressAndPort) {
    const struct {
        const char* reply;
        const char* address;
        std::uint16_t port;
    } cases[] = {
        {"239.1.1.1\n5000", "239.1.1.1", 5000},
        {"ff02::1\n 5000", "ff02::1", 5000},
        {"127.0.0.1\n5000x", "127.0.0.1", 5000},
        {"\n65535", "", 65535},
        {"a\n+0", "a", 0},
    };
    // The port is read leniently: a leading blank, a plus sign and trailing characters are
    // tolerated, so "5000x" gives 5000.
    for (const auto& c : cases) {
        const auto parsed = parseStreamAddress(c.reply);
        EXPECT_EQ(parsed.address, c.address) << c.reply;
        EXPECT_EQ(parsed.port, c.port) << c.reply;
    }
}

TEST(StreamAddress, RefusesOtherShapes) {
    const struct {
        std::string reply;
        std::string error;
    } cases[] = {
        {"239.1.1.1\n5000\n", "Cannot split 239.1.1.1\n5000\n into 2 parts"},
        {"239.1.1.1:5000", "Cannot split 239.1.1.1:5000 into 2 parts"},
        {"a\n\nb", "Cannot split a\n\nb into 2 parts"},
        {"a\n65536", "Cannot parse port from a\n65536: bad numeric conversion: positive overflow"},
        {"a\n-1", "Cannot parse port from a\n-1: bad numeric conversion: negative overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::errorOf([&] { parseStreamAddress(c.reply); }), c.error);
    }
    // Only the start of the message is pinned here: rfind with position 0 returns 0 just when the
    // text begins with that prefix.
    for (const std::string reply : {"a\nport", "a\n", "a\n99999999999"}) {
        EXPECT_EQ(test::errorOf([&] {
                      parseStreamAddress(reply);
                  }).rfind("Cannot parse port from " + reply + ": ", 0),
                  0u)
            << reply;
    }
}

} // namespace
} // namespace qov::driver
