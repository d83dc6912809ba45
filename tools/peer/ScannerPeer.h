#pragma once

// A stand-in scanner on loopback for the socket driver's tests: it listens, takes the
// TLS client role on each connection the driver dials, records what arrives and answers
// as its script says; knobs make it misbehave. Replies with no, zero, two payloads or a
// wrong id are scripts (`reply`, `encode`); unasked messages, early replies and malformed
// packets are raw bytes given to `send`; `closeAbruptly`, `resetAbruptly`, the options and
// `refusedPort` cover the rest.

#include "tools/peer/Identity.h"

#include "core/wire/Message.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::peer {

using Bytes = std::vector<std::uint8_t>;

/// One packet the peer received.
struct Packet {
    Bytes raw;          ///< as on the wire, total included
    bool valid = false; ///< sub-packet 0 is a message
    comm::Message message;
    std::vector<Bytes> payloads;
};

/// How a connection ended, as the peer saw it.
enum class End {
    open,        ///< still connected (or never connected)
    closeNotify, ///< the driver ended TLS properly
    truncated,   ///< the TCP connection closed without close_notify
    failed,      ///< the handshake or a read failed otherwise
};

struct Options {
    bool ipv6 = false;
    /// False: accept TCP and never start TLS.
    bool handshake = true;
    /// True: offer TLS 1.3 only, which the driver refuses.
    bool onlyTls13 = false;
    /// True: leave the driver's close_notify unanswered and the socket open.
    bool ignoreCloseNotify = false;
    /// The digest the driver's certificate must have; empty accepts any.
    Bytes serverPin;
    /// Presented to the driver when set (for its pin).
    std::shared_ptr<const Identity> clientIdentity;
};

class ScannerPeer {
public:
    /// Answers a received packet with packets to send back (raw, see `encode`).
    using Script = std::function<std::vector<Bytes>(const Packet&)>;

    explicit ScannerPeer(Options options = Options());
    ~ScannerPeer();
    ScannerPeer(const ScannerPeer&) = delete;
    ScannerPeer& operator=(const ScannerPeer&) = delete;

    std::string host() const;
    std::uint16_t port() const;

    void setScript(Script script);
    /// Sends raw bytes on the current connection (after its handshake).
    void send(Bytes bytes);
    /// Runs `make` on the peer's thread, between the packets it answers, and sends what it
    /// returns in the same step; returns once it has run. A change and its report then keep
    /// their order against the answers of the script.
    void sendInOneStep(const std::function<std::vector<Bytes>()>& make);
    /// Closes the TCP connection without a TLS close.
    void closeAbruptly();
    /// Resets the TCP connection (an RST, no FIN), as a scanner whose network stack restarts.
    void resetAbruptly();

    /// Waits until `done()` holds (called without the peer's lock); false after the limit.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool waitForPackets(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(5));

    std::vector<Packet> packets() const;
    std::size_t connections() const;
    std::size_t handshakes() const;
    End end() const;

    /// A packet: total, then size and bytes per sub-packet.
    static Bytes encode(const std::vector<Bytes>& subPackets);
    /// A packet of the message and its payloads.
    static Bytes encode(const comm::Message& message, const std::vector<Bytes>& payloads = {});
    /// A reply to `request` carrying `payloads`.
    static Bytes reply(const Packet& request, const std::vector<Bytes>& payloads = {Bytes()});
    /// A loopback port on which nobody listens.
    static std::uint16_t refusedPort(bool ipv6 = false);

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace qov::peer
