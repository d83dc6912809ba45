#pragma once

// A network of the test program's own, where a rule can drop every loopback packet, so that
// a peer vanishes silently (no FIN, no reset) as a scanner whose battery dies does, and then
// comes back. Needs root (a network namespace) and `ip` (iproute2).

#include "core/testsupport/Required.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace qov::test {

class PrivateNetwork {
public:
    /// Moves the process into a network namespace of its own with loopback up. Call it first
    /// thing in main, before any thread exists: only the calling thread moves, and the
    /// threads it starts later inherit the namespace. Returns false (see `whyNot`) when the
    /// namespace cannot be made.
    static bool enter();
    /// True once `enter` succeeded.
    static bool ready();
    /// Why `enter` failed; empty when it succeeded or was never called.
    static std::string whyNot();

    /// Drops every loopback packet (IPv4 and IPv6) from now on, in both directions.
    static void vanish();
    /// Drops the loopback packets to and from `port` only (IPv4 and IPv6), so that the peer
    /// listening there vanishes while others stay.
    static void vanish(std::uint16_t port);
    /// Lets loopback packets through again (every rule of `vanish` is removed).
    static void comeBack();
};

} // namespace qov::test

/// Fails the running test when the private network is missing as root (where it must be
/// made) or where needs are required; skips it otherwise.
#define QOV_REQUIRE_PRIVATE_NETWORK()                                                              \
    if (!::qov::test::PrivateNetwork::ready()) {                                                   \
        if (::geteuid() == 0) {                                                                    \
            FAIL() << "No private network: " << ::qov::test::PrivateNetwork::whyNot();             \
        } else                                                                                     \
            QOV_SKIP_UNLESS_REQUIRED("No private network (needs root): " +                         \
                                     ::qov::test::PrivateNetwork::whyNot());                       \
    }
