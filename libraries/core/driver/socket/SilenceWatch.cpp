#include "core/driver/socket/SilenceWatch.h"

#include "core/comm/TCPSession.h"
#include "core/log/Log.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional/optional.hpp>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace qov::driver {

namespace {

/// Keep-alive probes after this much idle time, then this far apart, this many of them.
constexpr int keepAliveIdleSeconds = 2;
constexpr int keepAliveIntervalSeconds = 1;
constexpr int keepAliveProbes = 3;
/// While data is in flight the kernel's user time-out decides; the watch looks again soon
/// enough to see that the kernel gave the link up (its next read would never be answered).
constexpr std::chrono::milliseconds busyRecheck{250};
/// The least wait before the next look, so that a link near the limit is not polled hot.
constexpr std::chrono::milliseconds shortestRecheck{100};
/// How soon a watch that could not read the socket's state tries again.
constexpr std::chrono::milliseconds unreadableRecheck{1000};

struct LinkState {
    /// The kernel gave the connection up (the user time-out passed).
    bool ended = false;
    /// Nothing unsent and nothing unacknowledged.
    bool idle = false;
    /// Since the scanner's newest acknowledgement or data.
    std::chrono::milliseconds silence{0};
};

std::atomic<bool> blindForTests{false};

/// The state of the link, or none with why not in `failure`.
boost::optional<LinkState> readLinkState(int socket, std::string& failure) {
    const auto refused = [&failure](const char* what, int code) {
        failure =
            std::string(what) + ": " + std::error_code(code, std::generic_category()).message();
        return boost::none;
    };
    if (blindForTests.load(std::memory_order_relaxed)) {
        return refused("TCP_INFO (refused for a test)", EPERM);
    }
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return refused("TCP_INFO", errno);
    }
    // Bytes written and not yet acknowledged, the unsent ones included.
    int queued = 0;
    if (::ioctl(socket, SIOCOUTQ, &queued) != 0) {
        return refused("SIOCOUTQ", errno);
    }
    LinkState state;
    state.ended = info.tcpi_state == TCP_CLOSE;
    state.idle = info.tcpi_unacked == 0 && queued == 0;
    state.silence =
        std::chrono::milliseconds(std::min(info.tcpi_last_ack_recv, info.tcpi_last_data_recv));
    return state;
}

/// Whether a live scanner acknowledges the idle link often enough for the watch.
bool keepsAlive(int socket) {
    int on = 0;
    int idle = 0;
    socklen_t length = sizeof on;
    if (::getsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, &length) != 0 || on == 0) {
        return false;
    }
    length = sizeof idle;
    return ::getsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length) == 0 &&
           idle <= keepAliveIdleSeconds;
}

void lookAtLink(const std::weak_ptr<comm::TCPSession>& weak, bool warned);

void lookAgain(comm::TCPSession& session, const std::weak_ptr<comm::TCPSession>& weak,
               std::chrono::milliseconds wait, bool warned) {
    session.silenceTimer.expires_after(wait);
    session.silenceTimer.async_wait(boost::asio::bind_executor(
        session.strand, [weak, warned](const boost::system::error_code& code) {
            if (!code) {
                lookAtLink(weak, warned);
            }
        }));
}

/// `warned`: this session's watch has said already that it cannot read the socket's state.
void lookAtLink(const std::weak_ptr<comm::TCPSession>& weak, bool warned) {
    const auto session = weak.lock();
    if (!session || session->closing || session->lost) {
        return;
    }
    auto& socket = session->stream.lowest_layer();
    if (!socket.is_open()) {
        return;
    }
    std::string failure;
    const auto state = readLinkState(socket.native_handle(), failure);
    if (!state) {
        // Nothing to go by this time: the kernel's time-outs remain (a read they fail takes
        // the lost-connection path), and the state may be readable later.
        if (!warned) {
            QOV_LOG(warn) << "The command socket's state cannot be read (" << failure
                          << "): a silent scanner is noticed only by the kernel's time-outs";
        }
        lookAgain(*session, weak, unreadableRecheck, true);
        return;
    }
    // The kernel ends a link whose data stays unacknowledged; the read that fails then takes
    // the lost-connection path too, and whichever comes first says why.
    const bool silent = state->idle && state->silence >= idleSilenceLimit;
    if (state->ended || silent) {
        QOV_LOG(warn) << "The scanner has acknowledged nothing for " << state->silence.count()
                      << " milliseconds";
        session->lost = true;
        session->close();
        return;
    }
    auto wait = busyRecheck;
    if (state->idle) {
        wait = std::max(idleSilenceLimit - state->silence, shortestRecheck);
    }
    lookAgain(*session, weak, wait, warned);
}

} // namespace

void setLinkOptions(comm::TCPSession& session) {
    auto& socket = session.stream.lowest_layer();
    boost::system::error_code code;
    socket.set_option(boost::asio::socket_base::keep_alive(true), code);
    if (code) {
        QOV_LOG(warn) << "Keep-alive not set on the command socket: " << code.message();
    }
    const bool keepAlive = !code;
    const std::pair<int, int> options[] = {
        {TCP_KEEPIDLE, keepAliveIdleSeconds},
        {TCP_KEEPINTVL, keepAliveIntervalSeconds},
        {TCP_KEEPCNT, keepAliveProbes},
        {TCP_USER_TIMEOUT, static_cast<int>(unacknowledgedLimit.count())},
    };
    for (const auto& [name, value] : options) {
        // The user time-out ends a link whose data stays unacknowledged, keep-alive or not.
        if (!keepAlive && name != TCP_USER_TIMEOUT) {
            continue;
        }
        if (::setsockopt(socket.native_handle(), IPPROTO_TCP, name, &value, sizeof value) != 0) {
            QOV_LOG(warn) << "TCP option " << name << " not set on the command socket: "
                          << std::error_code(errno, std::generic_category()).message();
        }
    }
}

void watchSilence(const std::shared_ptr<comm::TCPSession>& session) {
    boost::asio::post(session->strand, [weak = std::weak_ptr<comm::TCPSession>(session)] {
        const auto watched = weak.lock();
        if (!watched || !watched->stream.lowest_layer().is_open()) {
            return;
        }
        // Without keep-alive a live but idle scanner would look silent.
        if (!keepsAlive(watched->stream.lowest_layer().native_handle())) {
            QOV_LOG(warn) << "No keep-alive on the command socket: a silent scanner is noticed "
                             "only by the user time-out";
            return;
        }
        lookAtLink(weak, false);
    });
}

void blindSilenceWatchForTests(bool blind) {
    blindForTests.store(blind, std::memory_order_relaxed);
}

} // namespace qov::driver
