#pragma once

// What the peer program images for the demo host: a linear probe, one B stream and
// generated frames (moving rings over a depth ramp), sent over UDP to the address the
// listener names with "set stream ip" until it disconnects. Tests may ask for more B
// streams, interleaved frame by frame.

#include "core/probe/Probe.h"
#include "core/wire/StreamList.h"
#include "tools/peer/ScannerModel.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qov::peer {

Probe demoProbe();
/// `streams` B streams with ids from 0, alike: every line unsteered, so two or more of them
/// name no steered centre.
StreamList demoStreamList(std::size_t streams = 1);
/// The samples of frame `n`, line after line.
Bytes demoFrame(std::uint32_t n);

/// Sends demo frames at a steady rate on a thread of its own. With `repeatEvery` n above 0,
/// every n-th record of a frame is sent twice, as a network that duplicates datagrams would.
class DemoStream {
public:
    explicit DemoStream(int framesPerSecond = 20, std::size_t repeatEvery = 0);
    ~DemoStream();
    DemoStream(const DemoStream&) = delete;
    DemoStream& operator=(const DemoStream&) = delete;

    /// Streams to `host`:`port` from now on (a running stream moves there).
    void start(const std::string& host, std::uint16_t port);
    void stop();
    /// Sends frames of that many streams from now on (one by default).
    void setStreams(std::size_t count);
    /// The description of what is streamed.
    StreamList streamList();
    /// While paused no frame is sent but a marker, as by a scanner whose sequencer is stopped.
    void setPaused(bool paused);
    /// Sends one frame at once, paused or not, after every frame stamped before: once it is
    /// received, they have all landed (loopback keeps their order). Returns once it is
    /// stamped (`newestStamped`), or at once while the stream goes nowhere.
    void sendMarker();
    std::uint32_t sent() const { return sent_; }
    /// The stamp of the newest frame sent or about to be (steady clock, nanoseconds); 0 before
    /// the first. Once paused, no later one comes.
    std::uint64_t newestStamped() const { return newestStamped_; }

private:
    void run();

    const int framesPerSecond_;
    const std::size_t repeatEvery_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::size_t streams_ = 1;
    bool quit_ = false;
    bool paused_ = false;
    bool markerWanted_ = false;
    std::condition_variable markerStamped_;
    std::atomic<std::uint32_t> sent_{0};
    std::atomic<std::uint64_t> newestStamped_{0};
    std::thread thread_;
};

/// Makes the model answer probe and image requests with the demo's and stream to the
/// address that "set stream ip" names; a disconnect stops the stream.
void serveDemo(ScannerModel& model, DemoStream& stream);

} // namespace qov::peer
