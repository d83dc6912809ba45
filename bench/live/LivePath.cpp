/*
 * Runs the live path from peer to framebuffer and times it. The Impl constructor wires the stages,
 * connects and waits for the description; stream then sends from a second thread while the calling
 * thread delivers Qt events. Frames are recognised by time stamp: sendAll enters each stamp in
 * frameOfTime, and arrived and draw look it up to fill the tally. The mutex guards what both
 * threads use, while the pending set, the description and the renderer belong to the GUI thread.
 */
#include "bench/live/LivePath.h"

#include "bench/live/Gl.h"
#include "core/cine/Cine.h"
#include "core/driver/CreateDriver.h"
#include "core/facade/ReadOnly.h"
#include "core/processing/LinkProducer.h"
#include "core/processing/Processors.h"
#include "core/thread/FunctionQueue.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "gui/audio/AudioSampling.h"
#include "gui/driverhooks/FrameSize.h"
#include "gui/imageutilities/Files.h"
#include "gui/imageutilities/Palette.h"
#include "gui/render/Merge.h"
#include "gui/scanning/ScanningMain.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/Identity.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace qov::livebench {

namespace {

/// The driver's TLS identity, made once per process (a key takes a while).
struct Credentials {
    Credentials() {
        identity = peer::makeIdentity("bench");
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/qov-livebench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        folder = pattern;
        peer::writeEncryptedKey(identity, folder + "/pri.pem", "phrase");
        peer::writeCertificate(identity, folder + "/tls.crt");
    }
    ~Credentials() { std::filesystem::remove_all(folder); }
    peer::Identity identity;
    std::string folder;
};

Credentials& credentials() {
    // Built on the first call and destroyed at normal process exit, which removes the folder;
    // later paths reuse the same key files.
    static Credentials instance;
    return instance;
}

/// Waits for a driver completion on the calling thread.
template <class... Results>
struct Answer {
    std::promise<bool> promise;
    std::tuple<Results...> results;
    auto callback() {
        return [this](const boost::optional<driver::Error>& error, Results... r) {
            // The results are stored before the promise is set, so a thread that wait has released
            // can read them without a lock.
            results = std::make_tuple(r...);
            promise.set_value(!error);
        };
    }
    bool wait() {
        // A promise gives out its future once, so wait can be called once per Answer. An error and
        // 30 seconds without an answer both give false.
        auto future = promise.get_future();
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
               future.get();
    }
};

/// Delivers events until `done` holds or `limit` passes without it. The thread sleeps
/// between events (a timer wakes it to look again): with a time limit, processEvents
/// would poll without sleeping and the benchmark's own waiting would count as the path's
/// processor time.
template <class Done>
bool deliverUntil(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    QTimer look;
    look.start(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

std::uint64_t processCpu() {
    // This clock adds up all threads of the process, so the peer and the sending thread are
    // counted too. 2 s and 5 ns become 2000000005.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

std::uint64_t steadyNow() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Members are destroyed in reverse order, so the hub and the links go before the cine and the
// processors they were set up with, and the model outlives the peer that uses its script. The Gl
// is only referenced and has to outlive this object.
struct LivePath::Impl {
    Impl(const Shape& shape, Gl& g);
    ~Impl();

    void arrived(const ImageWrapper& wrapper);
    void draw();
    void sendAll(std::vector<Instant>& instants, double fps, std::size_t frames,
                 const std::set<std::size_t>& spoiled, bool closedLoop);

    Gl& gl;
    peer::ScannerModel model;
    std::unique_ptr<peer::ScannerPeer> peer;
    QObject owner;
    std::shared_ptr<FunctionQueue> queue;
    Processors processors;
    Cine cine{20, 20};
    std::unique_ptr<ReadOnly> facade;
    std::vector<boost::signals2::scoped_connection> links;
    std::unique_ptr<ScanningMain> hub;
    std::uint16_t streamPort = 0;

    // The screen's side, on the GUI thread.
    Merge merge;
    ProbeWrapper description;
    // True when the layout no longer fits the description; it starts true so that the first draw
    // lays out.
    bool stale = true;
    cine::ImageSet pending;
    // Keeps at most one draw waiting in the event queue, however many sets arrive.
    bool drawQueued = false;
    std::string drawError;

    // The account, shared with the sending thread.
    std::mutex mutex;
    std::condition_variable drawnChanged;
    Tally tally;
    std::unordered_map<std::uint64_t, std::size_t> frameOfTime;
    std::uint64_t lastActivity = 0;
    // Not reset between streams, so stamps keep rising over the life of the path, as do the frame
    // ids.
    std::uint64_t lastStamp = 0;
    bool sending = false;
    std::uint32_t nextFrameId = 0;
};

LivePath::Impl::Impl(const Shape& shape, Gl& g)
    : gl(g), queue(FunctionQueue::create(&owner)),
      processors(std::make_shared<const process::AudioSampling>(), &imageutilities::decodeImage) {
    Credentials& c = credentials();
    peer::Options options;
    // The hash comes from the same identity whose key and certificate the driver loads below.
    options.serverPin = c.identity.sha256;
    peer = std::make_unique<peer::ScannerPeer>(options);
    peer->setScript(model.script());
    // Both answers are in place before the driver connects and asks for them.
    model.answer(comm::Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{peer::demoProbe()})});
    model.answer(comm::Command::getImageInfo, {comm::toBytes(streamList(shape))});

    facade = std::make_unique<ReadOnly>(createDriver(0), &jpegFrameSize);
    linkProducer(links, *facade, processors, cine);

    hub = std::make_unique<ScanningMain>(
        queue,
        [this](const ScanningMain::ProbeSlot& slot) { return facade->probeSignal().connect(slot); },
        &cine, cine);
    // The slots are connected before the driver is, so the first description cannot pass unseen.
    QObject::connect(hub.get(), &ScanningMain::imageChanged, &owner,
                     [this](const ImageWrapper& wrapper) { arrived(wrapper); });
    QObject::connect(hub.get(), &ScanningMain::bColorInfoChanged, &owner,
                     [this](const ProbeWrapper& wrapper) {
                         description = wrapper;
                         stale = true;
                     });

    Answer<> keyed;
    facade->setPrivateKey(c.folder + "/pri.pem", c.folder + "/tls.crt", "phrase", keyed.callback());
    if (!keyed.wait()) {
        throw std::runtime_error("the key did not load");
    }
    Answer<unsigned short> connected;
    facade->connect(peer->host(), peer->port(), 0, std::chrono::seconds(20), connected.callback());
    if (!connected.wait()) {
        throw std::runtime_error("no connection");
    }
    // The connection's answer names the port to which sendAll sends the frames.
    streamPort = std::get<0>(connected.results);
    // Both requests are issued before either is waited for.
    Answer<> probe;
    facade->getProbeInfo(probe.callback());
    Answer<> info;
    facade->getImageInfo(info.callback());
    if (!probe.wait() || !info.wait()) {
        throw std::runtime_error("no description");
    }
    // The answers above only complete the driver's calls. The description still has to come
    // through the hub, and Answer blocks without running events, so they are delivered here.
    if (!deliverUntil([this] { return description.infoMap && description.probe; },
                      std::chrono::seconds(20))) {
        throw std::runtime_error("the description did not reach the screen");
    }
}

LivePath::Impl::~Impl() {
    // The facade goes first, while the links, processors and cine behind it still exist. The
    // renderer is released after gl.bind, the order draw uses too.
    facade.reset();
    gl.bind();
    merge.release();
}

void LivePath::Impl::arrived(const ImageWrapper& wrapper) {
    if (!wrapper.images || wrapper.images->empty()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The first image's time stands for the set. A stamp from an earlier stream is no longer
        // in the map, so such a set is drawn but not counted.
        const auto found = frameOfTime.find(wrapper.images->front().time());
        if (found != frameOfTime.end()) {
            tally.reached[found->second] = true;
        }
    }
    // If frames 5 and 6 arrive before the queued draw runs, both are marked as reached but only 6
    // is drawn, and count reports 5 as outpaced.
    pending = wrapper.images;
    if (!drawQueued) {
        drawQueued = true;
        QMetaObject::invokeMethod(
            &owner, [this] { draw(); }, Qt::QueuedConnection);
    }
}

void LivePath::Impl::draw() {
    // Cleared first, so that a set arriving after this draw queues another one.
    drawQueued = false;
    const cine::ImageSet set = std::move(pending);
    pending.reset();
    if (!set || !description.infoMap || !description.probe) {
        return;
    }
    gl.bind();
    QOpenGLFunctions* f = gl.context->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    try {
        if (stale) {
            merge.layout(*description.probe, description.infoMap, &imageutilities::loadColourMap,
                         QSizeF(Gl::size), true, 1.0);
            // Cleared only after the layout succeeded; if it throws, the next draw tries again.
            stale = false;
        }
        for (const Image& image : *set) {
            merge.update(image, gl.context.get());
        }
        merge.draw(gl.context.get(), false);
    } catch (const std::exception& e) {
        // Kept for stream to throw, as an exception must not leave a Qt event handler. The frame
        // stays undrawn in the tally.
        drawError = e.what();
        return;
    }
    // Waits until the GL commands have completed, so the time taken next includes the rendering
    // itself and not just its submission.
    f->glFinish();
    const std::uint64_t now = steadyNow();
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = frameOfTime.find(set->front().time());
    if (found != frameOfTime.end()) {
        tally.drawn[found->second] = now;
        tally.drawOrder.push_back(found->second);
    }
    lastActivity = now;
    drawnChanged.notify_all();
}

void LivePath::Impl::sendAll(std::vector<Instant>& instants, double fps, std::size_t frames,
                             const std::set<std::size_t>& spoiled, bool closedLoop) {
    peer::UdpSender sender("127.0.0.1");
    // fps has to be above zero even in a closed loop, as the period is computed either way. 50 fps
    // gives 20,000,000 ns.
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / fps));
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < frames; ++i) {
        if (!closedLoop) {
            // Due times count from the start, so at 50 fps frame 3 is due at 60 ms even if frame 2
            // went out late.
            std::this_thread::sleep_until(start + period * static_cast<std::int64_t>(i));
        }
        Instant& instant = instants[i % instants.size()];
        // One clock for the stamp and the draw; distinct stamps name distinct frames.
        std::uint64_t stamp = steadyNow();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Two readings of the clock may be equal; adding one to the last stamp keeps the map's
            // keys distinct.
            stamp = std::max(stamp, lastStamp + 1);
            lastStamp = stamp;
            tally.sent[i] = stamp;
            // Entered before the first datagram leaves, so the frame cannot arrive ahead of its
            // entry. The lock is released before sending, which may sleep.
            frameOfTime[stamp] = i;
        }
        const bool spoil = spoiled.count(i) != 0;
        for (std::size_t k = 0; k < instant.size(); ++k) {
            WireFrame& frame = instant[k];
            // The frames of one instant share the stamp but each takes its own id: with colour,
            // the first instant uses ids 1 and 2.
            frame.stamp(++nextFrameId, stamp);
            // Only the instant's first frame, the B frame, is spoiled: of 100 datagrams, 99 go
            // out.
            sendPaced(sender, streamPort, frame,
                      frame.datagrams().size() - (spoil && k == 0 ? 1 : 0));
        }
        if (closedLoop && !spoil) {
            std::unique_lock<std::mutex> lock(mutex);
            // Bounds a hang only: a frame lost on the way is not waited for past it.
            drawnChanged.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return tally.drawn[i] != 0; });
        }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    sending = false;
    // Starts the one-second grace period in stream at the end of sending, even if the last draw
    // was long before.
    lastActivity = std::max(lastActivity, steadyNow());
}

LivePath::LivePath(const Shape& shape, Gl& gl) : impl_(std::make_unique<Impl>(shape, gl)) {}

LivePath::~LivePath() = default;

// Call it on the GUI thread, with at least one instant and at least one frame: sendAll takes the
// index modulo the number of instants, and the wait below reads the last element of drawn.
Tally LivePath::stream(std::vector<Instant>& instants, double fps, std::size_t frames,
                       const std::set<std::size_t>& spoiled, bool closedLoop) {
    Impl& d = *impl_;
    {
        const std::lock_guard<std::mutex> lock(d.mutex);
        d.tally = Tally();
        d.tally.sent.assign(frames, 0);
        d.tally.reached.assign(frames, false);
        d.tally.drawn.assign(frames, 0);
        d.tally.spoiled = spoiled.size();
        d.frameOfTime.clear();
        d.sending = true;
    }
    const std::uint64_t cpu = processCpu();
    std::thread sender([&] { d.sendAll(instants, fps, frames, spoiled, closedLoop); });
    // Until the newest frame is drawn, or nothing has been drawn for a second since the
    // sending ended (the newest was lost).
    deliverUntil(
        [&] {
            const std::lock_guard<std::mutex> lock(d.mutex);
            // If sending ends at 5.0 s and the newest frame was lost, this holds just after 6.0 s.
            // A frame drawn at 5.4 s that is not the newest moves that to 6.4 s.
            return !d.sending &&
                   (d.tally.drawn.back() != 0 || steadyNow() > d.lastActivity + 1000000000u);
        },
        std::chrono::hours(1));
    // The thread holds references to this call's arguments, so it is joined before anything can
    // return or throw.
    sender.join();
    if (!d.drawError.empty()) {
        throw std::runtime_error("drawing failed: " + d.drawError);
    }
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.tally.cpu = processCpu() - cpu;
    // Returns a copy, so the next stream's reset leaves the caller's tally alone.
    return d.tally;
}

void LivePath::clearCine() {
    impl_->cine.clear();
}

} // namespace qov::livebench
