/*
 * Builds the frames and sends them over loopback. makeInstants fills the data for each stream, and
 * the WireFrame constructor packs it into datagrams and notes where the record headers and the
 * time stamp lie. stamp then rewrites just those places, so it has to run before sendPaced for
 * each frame that is to count as a new one. streamList describes the same streams, with ids 0 and
 * 1 matching those makeInstants gives its frames.
 */
#include "bench/live/LiveFrames.h"

#include "core/comm/RecordHeader.h"
#include "core/image/FrameTag.h"
#include "tools/peer/DemoStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qov::livebench {

namespace {

// Stands in the tag until the first stamp; the constructor finds the time field by searching for
// these eight bytes as they lie in memory.
constexpr std::uint64_t timeMark = 0x5a17c0de5a17c0deull;

ImageInfo infoOf(const Shape& shape, DataType type) {
    ImageInfo info = peer::demoStreamList().streams.front().outputInfo;
    info.size = {shape.samples, shape.lines, 1};
    info.type = type;
    info.lines = {{0.0, 0.0, 0.0}, {127.0, 127.0, 0.0}};
    if (type == DataType::colorPreScan) {
        info.map = MapSettings{"vel/6.png", false, 1.0, 5};
    }
    return info;
}

/// The peer's sample frame where the shape is its own; else its lines repeated over the
/// larger frame (a pattern computed per sample would take seconds at the largest size).
peer::Bytes frameData(const Shape& shape, std::uint32_t n) {
    const peer::Bytes sample = peer::demoFrame(n);
    if (shape.samples == 640 && shape.lines == 128) {
        return sample;
    }
    peer::Bytes data(std::size_t{shape.samples} * shape.lines);
    for (std::size_t offset = 0; offset < data.size(); offset += sample.size()) {
        // The last copy is cut to the bytes left, since the frame need not be a whole number of
        // samples long.
        std::memcpy(data.data() + offset, sample.data(),
                    std::min(sample.size(), data.size() - offset));
    }
    return data;
}

} // namespace

StreamList streamList(const Shape& shape) {
    StreamList list = peer::demoStreamList(1);
    list.streams[0].inputInfo = list.streams[0].outputInfo = infoOf(shape, DataType::bPreScan);
    if (shape.colour) {
        StreamInfo colour = list.streams[0];
        colour.streamId = 1;
        colour.inputInfo = colour.outputInfo = infoOf(shape, DataType::colorPreScan);
        list.streams.push_back(colour);
    }
    return list;
}

// The size is taken in the initialiser list because the body moves the data away.
WireFrame::WireFrame(std::uint32_t streamId, peer::Bytes data) : dataSize_(data.size()) {
    FrameTag tag;
    tag.timestamp = timeMark;
    peer::OutgoingFrame frame;
    frame.streamId = streamId;
    frame.data = std::move(data);
    datagrams_ = peer::pack(peer::frameRecords(frame, tag));
    for (std::size_t d = 0; d < datagrams_.size(); ++d) {
        const peer::Bytes& datagram = datagrams_[d];
        bytes_ += datagram.size();
        // Records lie back to back: the next header starts after this one's header, tag and data.
        // The walk ends when less than a header is left.
        for (std::size_t at = 0; at + sizeof(comm::RecordHeader) <= datagram.size();) {
            comm::RecordHeader header;
            std::memcpy(&header, datagram.data() + at, sizeof header);
            headers_.emplace_back(d, at);
            if (header.tagLength != 0) {
                const auto begin =
                    datagram.begin() + static_cast<std::ptrdiff_t>(at + sizeof header);
                const auto found =
                    std::search(begin, begin + header.tagLength,
                                reinterpret_cast<const std::uint8_t*>(&timeMark),
                                reinterpret_cast<const std::uint8_t*>(&timeMark) + 8);
                // Counted from the start of the datagram; stamp applies it to the first datagram,
                // so the tag has to travel there.
                timeOffset_ = static_cast<std::size_t>(found - datagram.begin());
            }
            at += sizeof header + header.tagLength + header.dataLength;
        }
    }
    // Zero can mean "not found" because a tag follows its header, so a real offset is at least the
    // header's size.
    if (timeOffset_ == 0) {
        throw std::runtime_error("the frame tag's time stamp was not found");
    }
}

void WireFrame::stamp(std::uint32_t frameId, std::uint64_t time) {
    for (const auto& [datagram, offset] : headers_) {
        std::memcpy(datagrams_[datagram].data() + offset + offsetof(comm::RecordHeader, frameId),
                    &frameId, sizeof frameId);
    }
    std::memcpy(datagrams_.front().data() + timeOffset_, &time, sizeof time);
}

void sendPaced(peer::UdpSender& sender, std::uint16_t port, const WireFrame& frame,
               std::size_t count) {
    constexpr std::size_t burst = 1 << 20;
    constexpr double bytesPerSecond = 1e9;
    const auto& all = frame.datagrams();
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    std::size_t begin = 0;
    while (begin < count) {
        std::size_t end = begin;
        std::size_t bytes = 0;
        // A burst takes its first datagram whatever its size, so the outer loop moves on even if
        // one datagram exceeds the limit.
        while (end < count && (end == begin || bytes + all[end].size() <= burst)) {
            bytes += all[end++].size();
        }
        // The first burst leaves at once. After 1,048,576 bytes the next is due 1.048576 ms after
        // the start; counting from the start keeps one late wake-up from delaying all later
        // bursts.
        if (sent != 0) {
            std::this_thread::sleep_until(start +
                                          std::chrono::nanoseconds(static_cast<std::int64_t>(
                                              static_cast<double>(sent) / bytesPerSecond * 1e9)));
        }
        sender.send("127.0.0.1", port,
                    {all.begin() + static_cast<std::ptrdiff_t>(begin),
                     all.begin() + static_cast<std::ptrdiff_t>(end)});
        sent += bytes;
        begin = end;
    }
}

std::vector<Instant> makeInstants(const Shape& shape, std::size_t count) {
    std::vector<Instant> instants(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Instants 0, 1, 2 take B patterns 0, 3, 6 and colour patterns 17, 20, 23. As 17 is no
        // multiple of 3, the two series do not meet.
        const auto n = static_cast<std::uint32_t>(i * 3);
        instants[i].emplace_back(0, frameData(shape, n));
        if (shape.colour) {
            instants[i].emplace_back(1, frameData(shape, n + 17));
        }
    }
    return instants;
}

} // namespace qov::livebench
