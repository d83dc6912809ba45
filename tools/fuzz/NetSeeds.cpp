// Writes the seeds of the two network fuzzers from what the loopback peer sends: under
// <dir>/packet the command channel's byte stream (the peer's replies to a connect and a few
// requests, with unasked messages and a packet larger than one TLS record), under
// <dir>/datagram image-stream datagrams (demo frames cut into records, some reordered,
// repeated or interleaved across two streams), each datagram behind its 16-bit length.

#include "core/image/FrameTag.h"
#include "core/wire/Convert.h"
#include "core/wire/Events.h"
#include "core/wire/MaybeProbe.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"
#include "tools/peer/UdpSender.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qov;
using comm::Command;
using peer::Bytes;
using peer::ScannerModel;
using peer::ScannerPeer;

void write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

/// What the peer's scanner model sends back for one request, packets back to back.
Bytes answers(const ScannerModel& model, Command command, std::int32_t id,
              std::vector<Bytes> payloads = {}) {
    peer::Packet request;
    request.valid = true;
    request.message = comm::Message{command, id};
    request.payloads = std::move(payloads);
    Bytes stream;
    for (const auto& packet : model.script()(request)) {
        append(stream, packet);
    }
    return stream;
}

/// Datagrams behind their 16-bit little-endian lengths.
Bytes framed(const std::vector<Bytes>& datagrams) {
    Bytes input;
    for (const auto& datagram : datagrams) {
        input.push_back(static_cast<std::uint8_t>(datagram.size()));
        input.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
        append(input, datagram);
    }
    return input;
}

/// A demo frame cut short to `size` bytes, in records of `piece` bytes, tagged for `stream`.
std::vector<Bytes> demoRecords(std::uint32_t id, std::uint32_t stream, std::size_t size,
                               std::size_t piece) {
    peer::OutgoingFrame frame;
    frame.frameId = id;
    frame.streamId = stream;
    frame.data = peer::demoFrame(id);
    frame.data.resize(size);
    frame.piece = piece;
    FrameTag tag;
    tag.streamId = stream;
    tag.timestamp = 1000u * id;
    return peer::frameRecords(frame, tag);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_net_seeds <corpus root>\n";
        return 2;
    }
    const std::filesystem::path root(argv[1]);

    ScannerModel model;
    model.answer(Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{peer::demoProbe()})});
    model.answer(Command::getImageInfo, {comm::toBytes(peer::demoStreamList())});
    Bytes connect = answers(model, Command::setStreamIp, 0, {Bytes{'1', '2', '7'}, Bytes{1, 2}});
    append(connect, answers(model, Command::checkSoftwareVersion, 1, {Bytes{1}, Bytes{2}}));
    append(connect, answers(model, Command::getProbeInfo, 2));
    append(connect, answers(model, Command::getImageInfo, 3));
    append(connect, answers(model, Command::getStatus, 4));
    const auto packet = root / "packet";
    write(packet, "connect", connect);

    Bytes unasked = ScannerModel::unasked(Command::debugMessage, {ScannerModel::text("hello")});
    append(unasked, ScannerModel::unasked(Command::probeGrabbed, {}));
    append(unasked,
           ScannerModel::unasked(Command::probeStartStop,
                                 {comm::toBytes(FreezeInfo{driver::FreezeType::button, true})}));
    append(unasked,
           ScannerModel::unasked(Command::buttonPress, {comm::toBytes(ButtonInfo{Button::up, 1})}));
    append(unasked,
           ScannerModel::unasked(Command::newImageInfo, {comm::toBytes(peer::demoStreamList())}));
    append(unasked, answers(model, Command::ping, 5, {ScannerModel::text("ping")}));
    write(packet, "unasked", unasked);

    // A reply that spans several TLS records.
    model.preload(driver::Block::logData, Bytes(20000, 0x5a));
    write(packet, "large",
          answers(model, Command::readMemory, 6,
                  {comm::toBytes(comm::hdr{driver::Block::logData, 0, 20000, true})}));

    const auto datagram = root / "datagram";
    write(datagram, "packed", framed(peer::pack(demoRecords(1, 0, 2048, 300), 1000)));
    write(datagram, "reordered",
          framed(peer::pack(peer::reversed(demoRecords(2, 0, 1024, 200)), 0)));
    write(datagram, "repeated",
          framed(peer::pack(peer::repeated(demoRecords(3, 0, 900, 300), 1), 0)));
    write(datagram, "interleaved",
          framed(peer::pack(
              peer::interleaved(demoRecords(4, 0, 600, 200), demoRecords(5, 1, 600, 200)), 700)));
    write(datagram, "lost", framed(peer::pack(peer::without(demoRecords(6, 0, 900, 300), 1), 0)));
    return 0;
}
