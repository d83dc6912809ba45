#pragma once

// The scanner of the road on loopback: its Bluetooth LE side (an advertised peripheral with
// device information and the scripted secure channel on the fake stack, whose network report
// names the scanner peer) and its network side (the scanner peer over TLS, frames over UDP,
// freeze reports when the sequencer stops or runs: of type "ignore" for the runs and stops the
// application asked, of the scanner's own kind for its button and its automatic freezes). It
// streams frames while its sequencer runs, and a marker frame when asked, stopped or not.

#include <QString>
#include <QStringList>

#include "core/enums/types/DriverEnums.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qov::bluetooth::fake {
class Peripheral;
class Scanner;
class Stack;
} // namespace qov::bluetooth::fake

namespace qov::peer {
class DemoStream;
class ScannerModel;
class ScannerPeer;
} // namespace qov::peer

namespace qov::approot {

/// The steady clock in nanoseconds, with which the scanner peer stamps its frames.
inline std::int64_t frameClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Who a scanner of the road is: its Bluetooth address, serial and model, and its MAC.
struct ScannerIdentity {
    QString address = QStringLiteral("00:11:22:33:44:75");
    QString serial = QStringLiteral("S75");
    QString model = QStringLiteral("L7");
    QString mac = QStringLiteral("aa:bb:cc:dd:ee:75");
};

/// A stop or run the scanner makes of its own: its button, a shake, an automatic freeze.
struct OwnChange {
    driver::FreezeType type;
    bool run;
};

class ScannerSite {
public:
    ScannerSite(bluetooth::fake::Stack& stack, const QString& phoneSsid,
                ScannerIdentity identity = ScannerIdentity());
    ~ScannerSite();

    QString serial() const;
    QString model() const;

    /// Answers a running discovery with the scanner's advertisement and ends the scan;
    /// false while no discovery runs.
    bool advertise();
    /// The secure channel ended with the network report.
    bool configured() const;
    /// What the scanner found wrong in the application's answers on the secure channel.
    QStringList problems() const;

    /// Closes the TCP connection abruptly, as a scanner dropping off the network would.
    void dropSession();
    /// Resets the TCP connection, as a scanner whose network stack restarts.
    void resetSession();
    std::size_t connections() const;
    /// The port the scanner takes its TCP connections on.
    std::uint16_t commandPort() const;
    /// The scanner sends no more frames (until the application names a stream address again).
    void stopStreaming();
    /// Set-script requests that decoded, and UDP frames sent.
    bool uploaded() const;
    /// Set-script requests received so far, over every connection.
    std::size_t uploads() const;
    /// Requests received so far, over every connection.
    std::size_t requests() const;
    /// Requests to run, and to stop, the sequencer received so far.
    std::size_t runs() const;
    std::size_t stops() const;
    /// Whether the sequencer runs, as the last request or the scanner itself set it.
    bool running() const;
    /// The user presses the scanner's own freeze button: the sequencer runs (or stops), and
    /// the scanner reports it with the type "button".
    void pressButton(bool run);
    /// The scanner stops by itself, for a reason of its own (no contact, stationary, ...),
    /// and reports it with that type.
    void freezeBySelf(driver::FreezeType type);
    /// The user shakes the scanner: the sequencer runs, and the scanner reports it with the
    /// type "wakeOnShake".
    void shake();
    /// Just as the next request to run (`run`) or to stop reaches the scanner, it makes
    /// `changes` of its own first: their reports go out before the request's answer, and the
    /// request is obeyed after them, as when a press crosses the request on the network.
    void crossNextRequest(bool run, std::vector<OwnChange> changes);
    /// The next request to run (`run`) or to stop is answered with a failure and not obeyed:
    /// the sequencer stays as it is and reports nothing.
    void refuseNextRequest(bool run);
    /// When the sequencer last began to run, by a request or by itself (the frame clock).
    std::int64_t lastRunAt() const;
    std::uint32_t framesSent() const;
    /// The stamp of the newest frame sent or about to be (the frame clock); 0 before the first.
    std::int64_t newestFrameSent() const;
    /// Sends one frame now, stopped or not, after all sent before; returns once it is stamped.
    void sendMarkerFrame();

private:
    struct Sequencer;

    /// The scanner itself stops or runs its sequencer, and reports it with `type`.
    void changeSequencer(driver::FreezeType type, bool run);

    ScannerIdentity identity_;
    bluetooth::fake::Stack& stack_;
    bluetooth::fake::Peripheral* peripheral_;
    std::unique_ptr<bluetooth::fake::Scanner> secure_;
    std::unique_ptr<peer::DemoStream> stream_;
    std::unique_ptr<peer::ScannerModel> model_;
    std::unique_ptr<peer::ScannerPeer> peer_;
    /// Shared with the peer's thread, which obeys the application's requests.
    std::shared_ptr<Sequencer> sequencer_;
};

} // namespace qov::approot
