/*
 * Runs each instant through the stages one after another on the calling thread and records what
 * each took. BareReceiver's own thread counts the bytes coming in and notes the time of the last
 * one, while the calling thread waits on a condition variable. Only instants received in full go
 * on to copyAndHash and BareDraw, so the lists of times stay equally long and an index means the
 * same instant in each. The texels drawn are made beforehand, not from the block just copied.
 */
#include "bench/live/BareStages.h"

#include "bench/live/Gl.h"
#include "bench/live/LivePath.h"
#include "bench/live/Tally.h"
#include "core/comm/RecordHeader.h"
#include "core/image/DataBlock.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Texture.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xxhash.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qov::livebench {

namespace {

/// A bare UDP socket on 127.0.0.1 with the driver's receive buffer, read on a thread of
/// its own that notes when the bytes it waits for have all come.
class BareReceiver {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname writes it back into
    // address. The thread starts last, when descriptor_ and port_ are set.
    BareReceiver() {
        descriptor_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (descriptor_ < 0 ||
            ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no bare UDP socket");
        }
        // Takes the first size the kernel accepts, halving from 4 MiB down to 256 KiB; when all
        // are refused, the socket keeps its default buffer.
        for (int size = 4194304; size >= 262144; size /= 2) {
            if (::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0) {
                break;
            }
        }
        // recv gives up after 100 ms, so that run() gets back to looking at quit_. Without this
        // the join in the destructor would hang when nothing more is sent.
        timeval timeout{0, 100000};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~BareReceiver() {
        quit_ = true;
        // The descriptor may be closed only after the join, since the thread reads from it until
        // then.
        thread_.join();
        ::close(descriptor_);
    }

    std::uint16_t port() const { return port_; }
    // Must be called before the first send: bytes counted earlier would be wiped by the reset and
    // the wait would run out.
    void expect(std::size_t bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        expected_ = bytes;
        received_ = 0;
        doneAt_ = 0;
    }
    /// When the expected bytes had all come (ns), or 0 after a second without them.
    std::uint64_t wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before sleeping, so a completion that came before this call is
        // not missed.
        done_.wait_for(lock, std::chrono::seconds(1), [this] { return doneAt_ != 0; });
        return doneAt_;
    }

private:
    void run() {
        std::vector<std::uint8_t> buffer(65536);
        while (!quit_) {
            const auto count = ::recv(descriptor_, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                continue;
            }
            // Taken before the lock, so that time spent waiting for the mutex does not count as
            // transport.
            const std::uint64_t now = steadyNow();
            const std::lock_guard<std::mutex> lock(mutex_);
            received_ += static_cast<std::size_t>(count);
            if (received_ == expected_) {
                doneAt_ = now;
                done_.notify_all();
            }
        }
    }

    int descriptor_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    // expected_, received_ and doneAt_ are shared by both threads and touched only under mutex_; a
    // doneAt_ of 0 means not complete.
    std::size_t expected_ = 0;
    std::size_t received_ = 0;
    std::uint64_t doneAt_ = 0;
    std::thread thread_;
};

/// Every record's piece copied to its place in a new block, the block hashed.
std::uint32_t copyAndHash(const WireFrame& frame) {
    DataBlock block(frame.dataSize());
    for (const auto& datagram : frame.datagrams()) {
        // A datagram holds records back to back, each a header, a tag of tagLength bytes and
        // dataLength bytes of data. header.offset is a place in the whole frame, not in the
        // datagram, so the order of the datagrams does not matter.
        for (std::size_t at = 0; at + sizeof(comm::RecordHeader) <= datagram.size();) {
            comm::RecordHeader header;
            std::memcpy(&header, datagram.data() + at, sizeof header);
            std::memcpy(block.data() + header.offset,
                        datagram.data() + at + sizeof header + header.tagLength, header.dataLength);
            at += sizeof header + header.tagLength + header.dataLength;
        }
    }
    return XXH32(block.data(), block.size(), 0);
}

/// The stream's texture and one quad, as the renderer's programme draws them.
struct BareDraw {
    explicit BareDraw(Gl& g) : gl(g) {
        program.link();
        quad.create();
        // Four corners of a triangle strip, each as x, y, u, v: (-1, -1) takes texture coordinate
        // (0, 0) and (1, 1) takes (1, 1), which fills the viewport under the identity matrix.
        const std::array<float, 16> v = {-1, -1, 0, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};
        quad.bind();
        quad.allocate(v.data(), sizeof v);
        quad.release();
    }
    ~BareDraw() {
        // GL objects can be deleted only with their context current.
        gl.bind();
        quad.destroy();
        for (auto& t : textures) {
            t->destroy();
        }
    }

    /// The frame's samples as the renderer's RGBA texels, made before the clock runs.
    static std::vector<std::uint8_t> texels(const WireFrame& frame) {
        std::vector<std::uint8_t> grey(frame.dataSize());
        for (const auto& datagram : frame.datagrams()) {
            for (std::size_t at = 0; at + sizeof(comm::RecordHeader) <= datagram.size();) {
                comm::RecordHeader header;
                std::memcpy(&header, datagram.data() + at, sizeof header);
                std::memcpy(grey.data() + header.offset,
                            datagram.data() + at + sizeof header + header.tagLength,
                            header.dataLength);
                at += sizeof header + header.tagLength + header.dataLength;
            }
        }
        std::vector<std::uint8_t> rgba(grey.size() * 4);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey[i];
            rgba[4 * i + 3] = 255;
        }
        return rgba;
    }

    void draw(const std::vector<const std::vector<std::uint8_t>*>& frames, int samples, int lines) {
        QOpenGLContext* context = gl.context.get();
        QOpenGLFunctions* f = context->functions();
        // Grows to one texture per frame of the fullest instant and is kept between calls, so
        // later draws reuse them.
        while (textures.size() < frames.size()) {
            textures.push_back(std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D));
        }
        gl.bind();
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            QOpenGLTexture& texture = *textures[k];
            ensureTexture(context, texture, samples, lines);
            texture.setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                            static_cast<const void*>(frames[k]->data()), nullptr);
            program.bind(QMatrix4x4(), context);
            quad.bind();
            texture.bind();
            program.setTexture(QSize(samples, lines), false);
            // A vertex is four floats, hence the stride of 16 bytes; the texture coordinates start
            // after two of them, at byte 8.
            f->glVertexAttribPointer(static_cast<GLuint>(program.vertexLocation()), 2, GL_FLOAT,
                                     GL_FALSE, 16, nullptr);
            f->glVertexAttribPointer(static_cast<GLuint>(program.texCoordLocation()), 2, GL_FLOAT,
                                     GL_FALSE, 16, reinterpret_cast<const void*>(8));
            f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            texture.release();
            quad.release();
            program.unbind();
        }
        // Blocks until the drawing is done; otherwise the caller's clock could stop with the
        // commands merely queued.
        f->glFinish();
    }

    Gl& gl;
    ImageProgram program;
    QOpenGLBuffer quad{QOpenGLBuffer::VertexBuffer};
    std::vector<std::unique_ptr<QOpenGLTexture>> textures;
};

} // namespace

double BareTimes::stageFps() const {
    // Medians of 2, 1, 0 and 4 ms, say, give 1e9 / 4e6 = 250 instants per second.
    const double slowest = std::max({median(udp), median(copyHash), median(decode), median(draw)});
    return slowest > 0 ? 1e9 / slowest : 0;
}

BareTimes measureBare(std::vector<Instant>& instants, const Shape& shape, std::size_t frames,
                      Gl& gl) {
    BareTimes times;
    BareReceiver receiver;
    peer::UdpSender sender("127.0.0.1");
    BareDraw bare(gl);
    std::vector<std::vector<const std::vector<std::uint8_t>*>> drawn(instants.size());
    std::vector<std::vector<std::uint8_t>> texels;
    // drawn keeps pointers to elements of texels, so texels must not reallocate while it is
    // filled. The reserve ensures that for up to two frames per instant; raise it if an instant
    // may hold more.
    texels.reserve(instants.size() * 2);
    for (std::size_t k = 0; k < instants.size(); ++k) {
        for (const WireFrame& frame : instants[k]) {
            texels.push_back(BareDraw::texels(frame));
            drawn[k].push_back(&texels.back());
        }
    }
    std::uint32_t frameId = 0x40000000;
    const std::uint64_t cpu = processCpu();
    for (std::size_t i = 0; i < frames; ++i) {
        Instant& instant = instants[i % instants.size()];
        std::size_t bytes = 0;
        for (const WireFrame& frame : instant) {
            bytes += frame.bytes();
        }
        // A busy machine may drop a datagram even here: the instant goes again, up to
        // three times, and the drops are counted.
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
        for (int attempt = 0; attempt < 3 && received == 0; ++attempt) {
            receiver.expect(bytes);
            sent = steadyNow();
            for (WireFrame& frame : instant) {
                frame.stamp(++frameId, sent);
                sendPaced(sender, receiver.port(), frame, frame.datagrams().size());
            }
            received = receiver.wait();
            // Counts failed attempts, not instants: an instant that fails three times adds 3 and
            // leaves no times behind.
            times.lost += received == 0 ? 1 : 0;
        }
        if (received == 0) {
            continue;
        }
        const std::uint64_t copyStart = steadyNow();
        std::uint32_t hashes = 0;
        for (const WireFrame& frame : instant) {
            hashes ^= copyAndHash(frame);
        }
        benchmark::DoNotOptimize(hashes);
        const std::uint64_t copied = steadyNow();
        // An uncompressed payload is its own decoded frame: nothing to do.
        const std::uint64_t decoded = steadyNow();
        bare.draw(drawn[i % instants.size()], static_cast<int>(shape.samples),
                  static_cast<int>(shape.lines));
        const std::uint64_t finished = steadyNow();
        // sent belongs to the attempt that got through, so earlier tries do not lengthen this
        // time.
        times.udp.push_back(static_cast<double>(received - sent));
        times.copyHash.push_back(static_cast<double>(copied - copyStart));
        times.decode.push_back(static_cast<double>(decoded - copied));
        times.draw.push_back(static_cast<double>(finished - decoded));
        times.sum.push_back(times.udp.back() + times.copyHash.back() + times.decode.back() +
                            times.draw.back());
    }
    // Divides by the instants that got through: 60 asked for and 2 given up means 58, with the CPU
    // spent on those 2 still in the sum.
    const std::size_t measured = times.sum.size();
    times.cpuPerFrame =
        measured == 0 ? 0 : static_cast<double>(processCpu() - cpu) / static_cast<double>(measured);
    return times;
}

} // namespace qov::livebench
