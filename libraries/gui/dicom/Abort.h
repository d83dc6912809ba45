#pragma once

// Ends an association from another thread. A call of the network layer handed an Abort
// fails as soon as it is aborted, whatever it waits for: a peer that reads nothing more, an
// answer that does not come. A call not connected yet does not go on once connected.
//
// Its connection writes through it: after the abort nothing more is written but an A-ABORT
// between two PDUs. A writer waiting for the peer is woken at once and its connection
// reset; one waiting for an answer is woken by the end of reading and may still send the
// A-ABORT.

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
    /// when refused after the abort). Only an A-ABORT PDU that begins between two PDUs goes
    /// out after the abort, without waiting for room.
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
