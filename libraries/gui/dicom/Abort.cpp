#include "gui/dicom/Abort.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace qov::dicom {

namespace {

constexpr unsigned char abortPduType = 0x07;

} // namespace

void Abort::abort() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) {
        return;
    }
    aborted_ = true;
    if (socket_ >= 0) {
        // A writer in the middle of a PDU can add nothing the peer could read.
        end(writing_ || !betweenPdus());
    }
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
    int flags = MSG_NOSIGNAL;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (aborted_) {
            if (size == 0 || bytes[0] != abortPduType || !betweenPdus()) {
                errno = EPIPE;
                return -1;
            }
            // A peer that reads nothing must not hold the end of the call.
            flags |= MSG_DONTWAIT;
        }
        socket = socket_;
        writing_ = true;
    }
    ssize_t written = 0;
    do {
        written = ::send(socket, data, size, flags);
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
        const linger now{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::shutdown(socket_, SHUT_RDWR);
    } else {
        // The call wakes from its wait for an answer, and may still write an A-ABORT.
        ::shutdown(socket_, SHUT_RD);
    }
}

} // namespace qov::dicom
