// The peer's simulated scanner back end: the demo bundle builds, frames reach a loopback
// listener with the peer's own frame ids, and the phantom cine shows through them.

#include "tools/peer/MachineBackend.h"
#include "tools/phantom/Bundle.h"
#include "tools/phantom/Phantom.h"
#include "tools/phantom/TestVector.h"

#include "core/comm/RecordHeader.h"
#include "gui/imageutilities/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <numeric>

namespace qov::peer {
namespace {

/// A UDP socket on 127.0.0.1 that gathers whole frames by frame id.
class Listener {
public:
    // Binds to port 0, so the kernel picks a free port and tests running side by side cannot
    // collide; getsockname then reads back which port it was.
    Listener() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // With this one-second timeout a silent sender makes recv return -1 instead of blocking
        // for good, so frames() gets to look at its deadline again.
        timeval timeout{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Room for a burst while a loaded machine keeps this thread waiting: a dropped
        // datagram would look like a missing frame id.
        const int buffer = 8 << 20;
        // SO_RCVBUFFORCE can exceed the system's limit but needs a privilege; without it, plain
        // SO_RCVBUF asks for the same 8 MiB and the kernel caps it silently.
        if (::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
            ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        }
    }
    ~Listener() { ::close(socket_); }

    std::uint16_t port() const { return port_; }

    /// Whole frames, in the order they completed, until `count` arrived or a guard limit.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> frames(std::size_t count) {
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> done;
        // Per frame id: the data bytes received so far and the buffer they go into. Records of
        // several frames may therefore arrive mixed.
        std::map<std::uint32_t, std::pair<std::size_t, std::vector<std::uint8_t>>> partial;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Larger than the greatest UDP payload over IPv4 (65507 bytes), so recv cannot cut a
        // datagram short.
        std::vector<std::uint8_t> datagram(65536);
        while (done.size() < count && std::chrono::steady_clock::now() < limit) {
            const ssize_t n = ::recv(socket_, datagram.data(), datagram.size(), 0);
            std::size_t at = 0;
            // Walks the records packed back to back in one datagram and stops when less than a
            // header is left. Testing n > 0 first matters: cast to an unsigned type, the -1 of a
            // timeout would pass as a huge length.
            while (n > 0 && at + sizeof(comm::RecordHeader) <= static_cast<std::size_t>(n)) {
                comm::RecordHeader header;
                std::memcpy(&header, datagram.data() + at, sizeof header);
                // Steps over the header and the tag, which only a frame's first record carries, to
                // the data.
                at += sizeof header + header.tagLength;
                auto& frame = partial[header.frameId];
                // Only the first record of a frame really sizes the buffer; later ones ask for the
                // same size, which keeps the bytes already placed.
                frame.second.resize(header.frameSize);
                std::memcpy(frame.second.data() + header.offset, datagram.data() + at,
                            header.dataLength);
                at += header.dataLength;
                frame.first += header.dataLength;
                // A frame of 3000 bytes in records of 1400, 1400 and 200 counts 1400, 2800, 3000
                // and completes at the third, in whatever order they came.
                if (frame.first == header.frameSize) {
                    done.emplace_back(header.frameId, std::move(frame.second));
                    partial.erase(header.frameId);
                }
            }
        }
        return done;
    }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

TEST(MachineBackend, ABundleThatDoesNotLoadIsRefused) {
    QTemporaryDir data;
    EXPECT_THROW(MachineBackend("/nonexistent/bundle", data.path().toStdString(), ""),
                 std::runtime_error);
}

TEST(MachineBackend, StreamsThePhantomWithItsOwnFrameIds) {
    QTemporaryDir work;
    const std::string root = work.path().toStdString();
    const auto bundle = phantom::loadBundle(phantom::defaultBundleFolder());
    const StreamInfo stream = phantom::bStream(bundle, root + "/probe-scanner");
    phantom::Settings settings;
    settings.frames = 16;
    const auto phantomFrames = phantom::makeFrames(stream.outputInfo, *bundle.probe, settings);
    const auto names = phantom::writeTestData(root + "/testvector", stream.outputInfo,
                                              stream.streamId, phantomFrames);
    phantom::zipTestData(root + "/testvector", names, root + "/testvector.zip");

    // The stream description above came from a separate scanner built from the same bundle, so the
    // zipped frames have the layout this back end expects. Each scanner gets a data folder of its
    // own.
    MachineBackend backend(phantom::defaultBundleFolder(), root + "/scanner",
                           root + "/testvector.zip");
    ASSERT_EQ(backend.streams().streams.size(), 1U);
    Listener listener;
    backend.start("127.0.0.1", listener.port());
    // The cine loads on the scanner's own thread, however long a loaded machine makes that
    // take; from the first frame that shows it on, every frame does.
    const auto frames = listener.frames(48);
    ASSERT_EQ(frames.size(), 48U);
    const Size size = stream.outputInfo.size;
    const auto showsThePhantom = [&](const std::vector<std::uint8_t>& jpeg) {
        const DataBlock pixels = imageutilities::decodeImage(
            jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), nullptr, CompressionType::jpeg);
        EXPECT_EQ(pixels.size(), std::size_t{size.samplesPerLine} * size.numberOfLines);
        // EXPECT_EQ records a failure but carries on, so this return keeps the loops below from
        // reading past a short image.
        if (pixels.size() != std::size_t{size.samplesPerLine} * size.numberOfLines) {
            return false;
        }
        // Compares with every phantom frame and keeps the smallest mean difference per sample,
        // since the cine may be at any position. A summed difference of 30000 over 10000 samples
        // gives 3, well under the limit of 12, which leaves room for JPEG loss.
        double best = 255;
        for (const auto& recorded : phantomFrames) {
            double difference = 0;
            for (std::size_t k = 0; k < recorded.size(); ++k) {
                difference += std::abs(int(pixels.data()[k]) - int(recorded[k]));
            }
            best = std::min(best, difference / recorded.size());
        }
        return best < 12.0;
    };
    // frames.size() stands for "not seen yet"; the loop replaces it once, with the index of the
    // first frame that shows the phantom.
    std::size_t first = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].first, frames[0].first + i) << "frame ids run on without gaps";
        const bool shown = showsThePhantom(frames[i].second);
        if (first == frames.size() && shown) {
            first = i;
        }
        // If frame 5 is the first to show it, frames 6 to 47 must show it too.
        if (first < i) {
            EXPECT_TRUE(shown) << "frame " << i << " does not show the phantom";
        }
    }
    // With 48 frames the first match may come at index 44 at the latest; a phantom that never
    // showed leaves 48 and fails.
    EXPECT_LE(first, frames.size() - 4) << "the phantom never showed, or only at the very end";
}

} // namespace
} // namespace qov::peer
