#pragma once

// A scanner whose battery dies, or that leaves the Wi-Fi's range, ends its traffic without
// a close: no FIN, no reset. Keep-alive makes a live scanner acknowledge an idle link every
// couple of seconds, and the user time-out ends a link whose data stays unacknowledged.
// With a user time-out set, the kernel's keep-alive gives up only once that time-out has
// passed too, so the silence of an idle link is watched here.

#include <chrono>
#include <memory>

namespace qov::comm {
class TCPSession;
} // namespace qov::comm

namespace qov::driver {

/// An idle link whose scanner acknowledges nothing for this long is lost.
inline constexpr std::chrono::milliseconds idleSilenceLimit{5000};
/// Data the scanner leaves unacknowledged for this long ends the link (in the kernel).
inline constexpr std::chrono::milliseconds unacknowledgedLimit{10000};

/// Sets keep-alive (probes after 2 s idle, 1 s apart, 3 of them) and the user time-out on
/// the session's connected socket; the user time-out also where keep-alive is refused.
void setLinkOptions(comm::TCPSession& session);

/// Watches the session's link on its strand until the session closes or is let go
/// (`closing`): once it is idle and the scanner has sent nothing, not even an
/// acknowledgement, for `idleSilenceLimit`, the session is marked lost and closed, so that
/// its receive loop abandons the connection. Where the socket's state cannot be read the
/// watch says so once, at warn, and goes on looking.
void watchSilence(const std::shared_ptr<comm::TCPSession>& session);

/// For tests only: while true, no watch can read its socket's state, as on a system that
/// refuses TCP_INFO or SIOCOUTQ. Process-wide.
void blindSilenceWatchForTests(bool blind);

} // namespace qov::driver
