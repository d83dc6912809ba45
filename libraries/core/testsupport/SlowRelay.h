#pragma once

// A TCP relay on loopback that stands for a phone's slow uplink in front of a test's peer:
// what the client sends is forwarded at a set rate, shared by every connection as one link
// is, and the relay can pause (nothing moves either way, connections stay open) and resume.
// TLS passes through untouched. It runs on a thread of its own.
//
// What a client writes waits in its own system's socket first, which counts it as sent: the
// relay keeps its receiving sockets small for the rate and offers a real link's segment
// size, but a client's system may still take up to a few megabytes at once (it sizes its
// send buffer from what it learnt of earlier loopback connections). A client's upload
// progress therefore runs ahead of the link by that much; its download progress does not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qov::test {

class SlowRelay {
public:
    struct Options {
        /// Client to peer, bytes per second over all connections; 0: unlimited.
        std::size_t upBytesPerSecond = 64 * 1024;
        /// Peer to client, likewise.
        std::size_t downBytesPerSecond = 0;
    };

    /// Listens on 127.0.0.1 at a port of the system's choice and relays each connection to
    /// the peer at `targetHost` (a loopback address) and `targetPort`.
    SlowRelay(std::string targetHost, std::uint16_t targetPort, Options options);
    SlowRelay(std::string targetHost, std::uint16_t targetPort);
    /// Closes every connection and joins the thread.
    ~SlowRelay();
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;

    std::uint16_t port() const;

    void setUpRate(std::size_t bytesPerSecond);
    void setDownRate(std::size_t bytesPerSecond);
    /// Nothing is forwarded either way until `resume`, not even a connection's end;
    /// connections are accepted and held. Once it returns the byte counts stand still.
    void pause();
    void resume();
    /// Closes every open connection, both sides, as a dropped link does; later connections
    /// are relayed as before. Returns once they are closed.
    void cutConnections();

    /// Bytes forwarded from clients to the peer so far (written to the peer's socket).
    std::uint64_t upBytes() const;
    /// Bytes forwarded from the peer to clients so far.
    std::uint64_t downBytes() const;
    /// Connections accepted so far.
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::test
