#include "gui/dicom/Abort.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace qov::dicom {

namespace {

// A-ABORT by the service user, no reason: type, reserved, length 4, reserved twice, source,
// reason. Written here since the toolkit's own abort cannot run beside the call it ends.
constexpr unsigned char abortPdu[10] = {0x07, 0, 0, 0, 0, 4, 0, 0, 0, 0};

} // namespace

void Abort::abort() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) {
        return;
    }
    aborted_ = true;
    if (socket_ < 0) {
        return;
    }
    // Between two PDUs, with no write under way, the peer can read an A-ABORT; a peer that
    // reads nothing must not hold the abort, so it goes only if there is room for it.
    bool told = false;
    if (!writing_ && betweenPdus()) {
        const ssize_t sent =
            ::send(socket_, abortPdu, sizeof abortPdu, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            follow(abortPdu, static_cast<std::size_t>(sent));
        }
        told = sent == static_cast<ssize_t>(sizeof abortPdu);
    }
    end(!told);
}

bool Abort::aborted() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return aborted_;
}

void Abort::attach(int socket) {
    const std::lock_guard<std::mutex> lock(mutex_);
    socket_ = socket;
    headerRead_ = 0;
    bodyLeft_ = 0;
    if (aborted_) {
        end(true);
    }
}

void Abort::detach() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ >= 0 && aborted_ && !betweenPdus()) {
        // What the system still holds of the cut PDU is dropped, not delivered.
        const linger reset{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket_ = -1;
}

ssize_t Abort::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    int socket = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (aborted_) {
            errno = EPIPE;
            return -1;
        }
        socket = socket_;
        writing_ = true;
    }
    ssize_t written = 0;
    do {
        written = ::send(socket, data, size, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        writing_ = false;
        if (written > 0) {
            follow(bytes, static_cast<std::size_t>(written));
        }
    }
    errno = error;
    return written;
}

void Abort::follow(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        if (bodyLeft_ > 0) {
            const std::size_t n = std::min(size, bodyLeft_);
            data += n;
            size -= n;
            bodyLeft_ -= n;
            continue;
        }
        header_[headerRead_++] = *data++;
        --size;
        if (headerRead_ == sizeof header_) {
            headerRead_ = 0;
            bodyLeft_ = (std::size_t(header_[2]) << 24) | (std::size_t(header_[3]) << 16) |
                        (std::size_t(header_[4]) << 8) | std::size_t(header_[5]);
        }
    }
}

void Abort::end(bool reset) {
    if (reset) {
        // What the system still holds of a cut PDU is dropped, not delivered.
        const linger now{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    // Wakes the call from any wait: a write for room, a read for an answer.
    ::shutdown(socket_, SHUT_RDWR);
}

} // namespace qov::dicom
