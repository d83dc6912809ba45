#pragma once

// Ends an association from another thread. A call of the network layer handed an Abort
// fails as soon as it is aborted, whatever it waits for: a peer that reads nothing more, an
// answer that does not come. A call not connected yet does not go on once connected.
//
// Its connection writes through it, so that the abort knows where the stream stands: between
// two PDUs it writes an A-ABORT, when the system takes it at once; otherwise (a write under
// way, or a peer that reads nothing) it resets the connection. Either way the call is woken
// from whatever it waits for, and nothing more of it is written.

#include <cstddef>
#include <mutex>

#include <sys/types.h>

namespace qov::dicom {

class Abort {
public:
    Abort() = default;
    Abort(const Abort&) = delete;
    Abort& operator=(const Abort&) = delete;

    /// Thread-safe; later calls change nothing.
    void abort();
    bool aborted() const;

    // The connection's side, on the thread of the call.

    /// The connection now uses this socket; ended at once when aborted already.
    void attach(int socket);
    /// Before the socket closes: reset, when aborted in the middle of a PDU.
    void detach();
    /// Writes through the socket: the bytes the system took, or -1 with errno set (EPIPE
    /// once aborted).
    ssize_t write(const void* data, std::size_t size);

private:
    void follow(const unsigned char* data, std::size_t size);
    bool betweenPdus() const { return headerRead_ == 0 && bodyLeft_ == 0; }
    void end(bool reset);

    mutable std::mutex mutex_;
    bool aborted_ = false;
    int socket_ = -1;
    bool writing_ = false;
    // Where the bytes written stand in their PDU: its 6-byte header, then its body.
    unsigned char header_[6] = {};
    std::size_t headerRead_ = 0;
    std::size_t bodyLeft_ = 0;
};

} // namespace qov::dicom
