/*
 * Runs a simulated scanner inside the process and forwards its images to a UDP listener. Two
 * threads meet at a short queue under one mutex: the scanner's worker puts images in, and the
 * sender thread takes them out and sends them with the mutex released. Images are dropped while no
 * address is set, which port 0 marks. The constructor loads the bundle, fills the test memory,
 * connects the queue and then runs the scanner; teardown silences the scanner before it stops the
 * sender.
 */
#include "tools/peer/MachineBackend.h"

#include "tools/peer/UdpSender.h"
#include "tools/phantom/Bundle.h"

#include "core/image/FrameTag.h"
#include "core/simulator/FrameGenerator.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "gui/imageutilities/Files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qov::peer {

namespace {

/// Frames waiting for the sender beyond this are dropped, oldest first: a slow listener
/// sees the newest images.
constexpr std::size_t queueLimit = 8;
// The largest size the header's 16-bit field can hold.
constexpr std::size_t chunkLimit = 65535;

// Throws if the file cannot be opened; an empty file gives no bytes.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The sender thread starts before scanner_ and connection_ are initialised, as both are declared
// after it, so run() must not use them. It sleeps until there is an address and a frame.
MachineBackend::MachineBackend(const std::string& bundleFolder, const std::string& data,
                               const std::string& testVector)
    : sender_([this] { run(); }) {
    try {
        const auto bundle = phantom::loadBundle(bundleFolder);
        auto& s = signals_;
        scanner_ = std::make_unique<FrameGenerator>(s.freeze, s.button, s.userFunction, s.flags,
                                                    s.flag, s.shutdown, s.streamSelection,
                                                    s.debugMessage, s.testResult, s.calibration,
                                                    s.ellipse, data, &imageutilities::encodeImage);
        if (const auto error =
                scanner_->loadScripts(*bundle.probe, *bundle.userControls, *bundle.script,
                                      *bundle.sequences, *bundle.parameters)) {
            throw std::runtime_error("The bundle does not build: " + *error);
        }
        // Checked here, so that streams() has at least one stream to describe to a listener.
        if (scanner_->getImageInfo().streams.empty()) {
            throw std::runtime_error("The bundle describes no stream");
        }
        if (!testVector.empty()) {
            // Uploaded the way a driver writes a memory: chunks, the last one flagged.
            const Bytes archive = readFile(testVector);
            // An archive of 100000 bytes goes as 65535 at offset 0 and 34465 at offset 65535, the
            // second flagged last. The test for 0 lets an empty archive through once, as a single
            // empty chunk that is also the last.
            for (std::size_t at = 0; at < archive.size() || at == 0; at += chunkLimit) {
                comm::hdr header;
                header.block = driver::Block::testVector;
                header.offset = static_cast<std::int32_t>(at);
                header.size = static_cast<std::uint16_t>(std::min(chunkLimit, archive.size() - at));
                header.last = at + header.size >= archive.size();
                scanner_->writeMemory(header, archive.data() + at, header.size);
                if (header.last) {
                    break;
                }
            }
        }
        // Connected before the sequence runs, so queue() is offered the images from the first one
        // on.
        connection_ = scanner_->streamedImageSignal().connect(
            [this](const driver::StreamedImage& image) { queue(image); });
        scanner_->runStopSequence(true);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, and destroying a
        // thread that was not joined ends the program. So the same teardown is done here before
        // the error is passed on.
        connection_.disconnect();
        scanner_.reset();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            wake_.notify_all();
        }
        sender_.join();
        throw;
    }
}

MachineBackend::~MachineBackend() {
    // The scanner stops and joins its worker first, so no frame arrives after this.
    connection_.disconnect();
    scanner_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        wake_.notify_all();
    }
    sender_.join();
}

// The constructor throws unless the bundle loaded, so a finished backend has a probe to copy.
Probe MachineBackend::probe() const {
    return *scanner_->getProbe();
}

StreamList MachineBackend::streams() const {
    return scanner_->getImageInfo();
}

// The sender reads the address for each frame, so images still waiting go to the new one.
void MachineBackend::start(const std::string& host, std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_ = host;
    port_ = port;
    wake_.notify_all();
}

// Clearing the queue keeps old images from reaching the next listener. A frame that the sender has
// already taken still goes out. No wake-up is needed, as there is nothing left to do.
void MachineBackend::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = 0;
    frames_.clear();
}

std::uint32_t MachineBackend::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void MachineBackend::queue(const driver::StreamedImage& image) {
    // Runs on the scanner's worker: hand the frame over and return.
    std::lock_guard<std::mutex> lock(mutex_);
    if (port_ == 0 || !image.data) {
        return;
    }
    frames_.push_back(image);
    // With eight images waiting, a ninth pushes out the oldest.
    while (frames_.size() > queueLimit) {
        frames_.pop_front();
    }
    wake_.notify_all();
}

// Takes one image a turn under the mutex, then packs and sends it without, so that queue() does
// not hold up the scanner's worker during a send.
void MachineBackend::run() {
    UdpSender sender;
    std::uint32_t frameId = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        // An address without images, or images without an address, is not enough to go on.
        wake_.wait(lock, [this] { return quit_ || (port_ != 0 && !frames_.empty()); });
        if (quit_) {
            break;
        }
        const driver::StreamedImage image = std::move(frames_.front());
        frames_.pop_front();
        const std::string host = host_;
        const std::uint16_t port = port_;
        lock.unlock();
        OutgoingFrame outgoing;
        // Numbered from 1 in sending order over all streams, so images dropped from the queue
        // leave no gap in the ids.
        outgoing.frameId = ++frameId;
        // An image without a tag goes out with a default one, whose stream id is then used for the
        // frame too.
        FrameTag tag = image.tag ? *image.tag : FrameTag();
        outgoing.streamId = tag.streamId;
        outgoing.data.assign(image.data->data(), image.data->data() + image.data->size());
        try {
            sender.send(host, port, pack(frameRecords(outgoing, std::move(tag))));
        } catch (const std::exception&) {
            // A listener that is gone is no reason to stop the peer.
        }
        lock.lock();
        // Counts the attempt, whether or not the send threw; the mutex is held again, as sent()
        // reads the number under it.
        ++sent_;
    }
}

// Probe and streams are read once, now, and the answers stay fixed. The two handlers keep a
// reference to the backend, which must outlive the model and the scripts taken from it.
void serveMachine(ScannerModel& model, MachineBackend& backend) {
    model.answer(comm::Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{backend.probe()})});
    model.answer(comm::Command::getImageInfo, {comm::toBytes(backend.streams())});
    model.answerWith(comm::Command::setStreamIp, [&backend](const Packet& request) {
        if (request.payloads.size() >= 2 && request.payloads[1].size() >= 2) {
            const std::string host(request.payloads[0].begin(), request.payloads[0].end());
            const auto& port = request.payloads[1];
            // Low byte first: bytes 57 and 48 give port 57 + 48 * 256 = 12345.
            backend.start(host, static_cast<std::uint16_t>(port[0] | port[1] << 8));
        }
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    model.answerWith(comm::Command::disconnect, [&backend](const Packet&) {
        backend.stop();
        return std::vector<Bytes>();
    });
}

} // namespace qov::peer
