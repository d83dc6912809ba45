#pragma once

#include <memory>

namespace qov::comm {
class TCPSession;
} // namespace qov::comm

namespace qov::driver {

/// Runs first on the image stream's thread (the application raises its priority).
using ThreadHook = void (*)();
/// Receives each new command socket, open and not yet connected, with the network handle
/// given to connect (the application binds the socket to that network).
using SocketHook = void (*)(long network, comm::TCPSession& session);

/// The driver of a real scanner. Everything that outlives a call lives in its engine.
class Socket {
public:
    class Impl;

    Socket(ThreadHook threadHook, SocketHook socketHook);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace qov::driver
