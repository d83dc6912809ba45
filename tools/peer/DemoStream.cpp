/*
 * Produces synthetic ultrasound frames and streams them over UDP from one background thread, which
 * idles until an address is set. The public methods only change shared state under a mutex; the
 * thread copies that state at the top of each turn, lets the mutex go, then draws and sends, so a
 * slow send does not block a caller for long. Port 0 means there is nowhere to send. The last part
 * wires the stream to a scanner model, so that requests from a listener start it, stop it and
 * describe it.
 */
#include "tools/peer/DemoStream.h"

#include "core/enums/Names.h"
#include "core/image/FrameTag.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "tools/peer/UdpSender.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace qov::peer {

namespace {

// Also the probe's element count and line density, so the probe, the stream description and the
// frame size agree: a frame is 128 * 640 = 81920 bytes.
constexpr std::uint32_t lines = 128;
constexpr std::uint32_t samples = 640;

} // namespace

Probe demoProbe() {
    Probe probe;
    probe.geometry.type = probe::Type::linear;
    probe.geometry.elements = lines;
    probe.geometry.pitch = 300.0;
    probe.geometry.lensthickness = 1.0;
    // Every field within its range: the listener checks what it parses.
    probe.capabilities.defaultLineDensity = static_cast<std::int32_t>(lines);
    probe.capabilities.txChannels = 64;
    probe.capabilities.rxChannels = 64;
    probe.capabilities.nbeamformers = 1;
    probe.capabilities.txClockFreq = 40.0;
    probe.capabilities.rxClockFreq = 40.0;
    // The first named value, since the field must hold one that the enumeration knows.
    probe.capabilities.hardware = enums::values<driver::HardwareVersion>()[0];
    probe.stackinfo.elevationHeight = 4.0;
    probe.stackinfo.elevationFocus = 20.0;
    probe.stackinfo.centerFreq = 7.5;
    probe.stackinfo.lowRangeFreq = 5.0;
    probe.stackinfo.upperRangeFreq = 10.0;
    return probe;
}

StreamList demoStreamList(std::size_t streams) {
    ImageInfo info;
    info.size = {samples, lines, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 20.0;
    info.delaySamples = 0.0;
    info.vsound = 1540.0;
    // First and last line, with position and element running together from 0 to 127.
    info.lines = {{0.0, 0.0, 0.0}, {lines - 1.0, lines - 1.0, 0.0}};
    StreamList list;
    for (std::size_t id = 0; id < streams; ++id) {
        StreamInfo stream;
        stream.inputInfo = info;
        stream.outputInfo = info;
        stream.sequenceName = "demo";
        stream.processingName = "demo";
        stream.streamId = static_cast<std::uint32_t>(id);
        list.streams.push_back(stream);
    }
    return list;
}

// The picture depends on n alone, so the same n gives the same bytes. With rising n the rings move
// outwards by 0.4 * 12 = 4.8 samples a frame.
Bytes demoFrame(std::uint32_t n) {
    Bytes bytes(std::size_t{lines} * samples);
    // Rings around a point that drifts across the lines, over a ramp that brightens with depth.
    const double centreLine = 64.0 + 40.0 * std::sin(n * 0.1);
    const double centreSample = samples / 2.0;
    for (std::uint32_t l = 0; l < lines; ++l) {
        for (std::uint32_t s = 0; s < samples; ++s) {
            const double dl = (l - centreLine) * 5.0; // lines are wider than samples are deep
            const double ds = s - centreSample;
            const double ring = 0.5 + 0.5 * std::cos(std::sqrt(dl * dl + ds * ds) / 12.0 - n * 0.4);
            const double ramp = 40.0 + 80.0 * s / samples;
            // The ramp ends at 40 + 80 * 639 / 640 = 119.875 and the ring adds at most 130, so the
            // sum stays below 250 and fits a byte. Raising either factor can break that.
            bytes[std::size_t{l} * samples + s] = static_cast<std::uint8_t>(ramp + 130.0 * ring);
        }
    }
    return bytes;
}

// The thread starts while the members are being initialised. thread_ is declared last in the
// class, so run() finds the mutex, the conditions and the flags ready; keep it last.
DemoStream::DemoStream(int framesPerSecond, std::size_t repeatEvery)
    : framesPerSecond_(framesPerSecond), repeatEvery_(repeatEvery), thread_([this] { run(); }) {}

DemoStream::~DemoStream() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that run() cannot test the flag, miss the notification and then
        // sleep on.
        quit_ = true;
    }
    wake_.notify_all();
    markerStamped_.notify_all();
    thread_.join();
}

void DemoStream::start(const std::string& host, std::uint16_t port) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        host_ = host;
        port_ = port;
    }
    wake_.notify_all();
}

// A turn that has already copied the address still sends its frame; the next one sees port 0 and
// goes idle. The notification releases a sendMarker() that would otherwise wait for a stamp that
// does not come.
void DemoStream::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        port_ = 0;
    }
    markerStamped_.notify_all();
}

void DemoStream::setStreams(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_ = count;
}

void DemoStream::setPaused(bool paused) {
    const std::lock_guard<std::mutex> lock(mutex_);
    paused_ = paused;
}

// Raises a flag and waits for run() to take it down again, which happens once the frame has its
// stamp and before it is sent. The wake-up cuts short the wait between frames.
void DemoStream::sendMarker() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (port_ == 0 || quit_) {
        return;
    }
    markerWanted_ = true;
    wake_.notify_all();
    markerStamped_.wait(lock, [this] { return !markerWanted_ || quit_ || port_ == 0; });
}

StreamList DemoStream::streamList() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Built from the current count, so a change by setStreams() shows in the next description.
    return demoStreamList(streams_);
}

void DemoStream::run() {
    UdpSender sender;
    // Whole milliseconds: 20 frames a second give 50, 30 give 33. The rate must not be 0, as it is
    // the divisor.
    const auto period = std::chrono::milliseconds(1000 / framesPerSecond_);
    auto next = std::chrono::steady_clock::now();
    std::uint32_t frame = 0;
    std::uint32_t tick = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (port_ == 0) {
            wake_.wait(lock, [this] { return quit_ || port_ != 0; });
            // Restarts the schedule, or the idle time would be made up for by a burst of frames.
            next = std::chrono::steady_clock::now();
            continue;
        }
        const std::string host = host_;
        const std::uint16_t port = port_;
        const bool marker = markerWanted_;
        // A pause turns the count to 0 and the turn sends nothing, unless a marker is wanted,
        // which goes out on all the streams.
        const std::size_t streams = paused_ && !marker ? 0 : streams_;
        // Stamped under the lock: a frame stamped before a pause is known as soon as the
        // pause is, even if it goes out after it.
        const auto timestamp =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        // Kept to take the stamp back if sending fails. Only this thread writes newestStamped_, so
        // the value cannot change in between.
        const std::uint64_t stampedBefore = newestStamped_;
        if (streams > 0) {
            newestStamped_ = timestamp;
        }
        if (marker) {
            markerWanted_ = false;
            markerStamped_.notify_all();
        }
        lock.unlock();
        // With nothing to send there is no stamp to take back, so such a turn counts as delivered.
        bool delivered = streams == 0;
        // The pattern moves with time, paused or not; a frame is drawn only to be sent.
        ++tick;
        const Bytes data = streams > 0 ? demoFrame(tick) : Bytes();
        for (std::size_t stream = 0; stream < streams; ++stream) {
            OutgoingFrame outgoing;
            // Frame ids run on across the streams: with two of them, the first turn sends ids 1
            // and 2, the next 3 and 4. The frames of one turn share picture and timestamp.
            outgoing.frameId = ++frame;
            outgoing.streamId = static_cast<std::uint32_t>(stream);
            outgoing.data = data;
            FrameTag tag;
            tag.streamId = outgoing.streamId;
            tag.timestamp = timestamp;
            try {
                sender.send(host, port,
                            pack(repeatedEvery(frameRecords(outgoing, tag), repeatEvery_)));
                ++sent_;
                delivered = true;
            } catch (const std::exception&) {
                // A listener that is gone is no reason to stop the peer.
            }
        }
        // One stream that got through is enough to keep the stamp.
        if (!delivered) {
            newestStamped_ = stampedBefore; // none of it went out
        }
        // Counted from the planned time and not from now, so the time spent drawing and sending
        // does not slow the rate. After a late turn the wait below returns at once until the
        // schedule is met.
        next += period;
        lock.lock();
        // A marker asked for during the send is seen here at once, since the predicate is tested
        // before waiting.
        wake_.wait_until(lock, next, [this] { return quit_ || markerWanted_; });
    }
}

// The handlers keep a reference to the stream, so it must outlive the model and the scripts taken
// from it.
void serveDemo(ScannerModel& model, DemoStream& stream) {
    model.answer(comm::Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{demoProbe()})});
    model.answerWith(comm::Command::getImageInfo, [&stream](const Packet& request) {
        return std::vector<Bytes>{
            ScannerPeer::reply(request, {comm::toBytes(stream.streamList())})};
    });
    model.answerWith(comm::Command::setStreamIp, [&stream](const Packet& request) {
        if (request.payloads.size() >= 2 && request.payloads[1].size() >= 2) {
            const std::string host(request.payloads[0].begin(), request.payloads[0].end());
            // The port comes low byte first: bytes 57 and 48 give 57 + 48 * 256 = 12345. A request
            // without both payloads leaves the stream as it is and gets the same answer.
            const auto& port = request.payloads[1];
            stream.start(host, static_cast<std::uint16_t>(port[0] | port[1] << 8));
        }
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    model.answerWith(comm::Command::disconnect, [&stream](const Packet&) {
        stream.stop();
        // An empty list means that no reply is sent.
        return std::vector<Bytes>();
    });
}

} // namespace qov::peer
