/*
 * Answers scanner commands from tables that a test or program can fill, with plausible defaults
 * for the rest. A request goes first to a handler set for its command, then to fixed payloads,
 * then to built-in answers, which include a memory of named blocks that can be written and read
 * back. The tables sit in a state object shared with the scripts handed out, so later changes
 * reach a peer that is already running. One mutex guards them, and it is released while a handler
 * runs.
 */
#include "tools/peer/ScannerModel.h"

#include "core/enums/Names.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/StreamList.h"
#include "core/wire/Test.h"

#include <algorithm>
#include <cstring>

namespace qov::peer {

using comm::Command;

// A command stands in payloads or in scripts but not in both, because setting one erases the
// other.
struct ScannerModel::State {
    mutable std::mutex mutex;
    std::map<Command, std::vector<Bytes>> payloads;
    std::map<Command, ScannerPeer::Script> scripts;
    std::map<driver::Block, Bytes> blocks;

    // Call with the mutex held, as respond() does: it reads and changes the blocks without
    // locking.
    std::vector<Bytes> memory(const Packet& request);
    std::vector<Bytes> respond(const Packet& request);
};

namespace {

const Bytes acknowledged{1};

template <class T>
Bytes bytesOf(const T& value) {
    return comm::toBytes(value);
}

// Copies the value in the machine's own byte order: 258 becomes 2, 1, 0, 0 on a little-endian one.
Bytes u32(std::uint32_t value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

/// Records as a scanner sends them: every enumeration holds a named value.
StatusInfo plainStatus() {
    StatusInfo status;
    status.hardwareVersion = enums::values<driver::HardwareVersion>()[0];
    return status;
}

test::Result plainTestResult() {
    test::Result result;
    result.type = enums::values<test::Type>()[0];
    result.status = enums::values<test::Status>()[0];
    return result;
}

} // namespace

// Returns only the payloads; respond() wraps them into a reply. The first payload says which block
// is meant, and without one the request is merely acknowledged.
std::vector<Bytes> ScannerModel::State::memory(const Packet& request) {
    if (request.payloads.empty()) {
        return {acknowledged};
    }
    const auto& first = request.payloads.front();
    if (request.message.command == Command::getSizeInBytes) {
        const auto name = comm::fromBytes<driver::Block>(first.data(), first.size());
        // Asking for an unknown block creates it empty, so the answer is 0.
        return {u32(static_cast<std::uint32_t>(blocks[name].size()))};
    }
    const auto header = comm::fromBytes<comm::hdr>(first.data(), first.size());
    auto& block = blocks[header.block];
    // A negative offset counts as 0, or the conversion would turn it into a huge one.
    const auto offset = static_cast<std::size_t>(std::max(header.offset, 0));
    if (request.message.command == Command::writeMemory) {
        if (request.payloads.size() < 2) {
            return {Bytes()};
        }
        const auto& chunk = request.payloads[1];
        // Blocks grow but never shrink on a write. Four bytes at offset 8 of a 10-byte block make
        // it 12 long; at offset 20 they make it 24, with zeros in bytes 10 to 19. The chunk's own
        // length counts here, not the size in the header.
        if (block.size() < offset + chunk.size()) {
            block.resize(offset + chunk.size());
        }
        std::copy(chunk.begin(), chunk.end(), block.begin() + static_cast<long>(offset));
        return {acknowledged};
    }
    // A read past the block's end answers the bytes that exist.
    const std::size_t from = std::min(offset, block.size());
    // Both ends are cut to the block: of 10 bytes, a read of 4 at offset 8 gives the last 2, and
    // one at offset 20 gives none.
    const std::size_t to = std::min(offset + header.size, block.size());
    return {Bytes(block.begin() + static_cast<long>(from), block.begin() + static_cast<long>(to))};
}

std::vector<Bytes> ScannerModel::State::respond(const Packet& request) {
    // An invalid packet gets no reply at all.
    if (!request.valid) {
        return {};
    }
    const Command command = request.message.command;
    std::unique_lock<std::mutex> lock(mutex);
    const auto script = scripts.find(command);
    if (script != scripts.end()) {
        // Copied, so that the handler may be replaced while it runs. The mutex is released first
        // because it is not recursive: a handler that calls back into the model, for example to
        // read a block, would otherwise deadlock.
        const auto answer = script->second;
        lock.unlock();
        return answer(request);
    }
    const auto given = payloads.find(command);
    if (given != payloads.end()) {
        return {ScannerPeer::reply(request, given->second)};
    }
    // Reached with the mutex still held, which memory() relies on.
    switch (command) {
    case Command::disconnect:
        return {};
    case Command::writeMemory:
    case Command::readMemory:
    case Command::getSizeInBytes:
        return {ScannerPeer::reply(request, memory(request))};
    case Command::getStatus:
        return {ScannerPeer::reply(request, {bytesOf(plainStatus())})};
    case Command::getImageInfo:
        return {ScannerPeer::reply(request, {bytesOf(StreamList{})})};
    case Command::getProbeInfo:
        return {ScannerPeer::reply(request, {bytesOf(comm::MaybeProbe{})})};
    case Command::getMulticast:
        return {ScannerPeer::reply(request, {Bytes()})};
    case Command::setScript:
        return {ScannerPeer::reply(request, {bytesOf(comm::MaybeError{})})};
    case Command::checkSoftwareVersion:
        return {ScannerPeer::reply(request, {text("matches")})};
    case Command::requestSoftwareUpdate:
        return {ScannerPeer::reply(request, {text("ready for software upate")})};
    case Command::rawDataRequest:
        return {ScannerPeer::reply(request, {bytesOf(RawDataResponseInfo{})})};
    case Command::runTest:
        return {ScannerPeer::reply(request, {bytesOf(plainTestResult())})};
    // Other commands need no result, so the single byte 1 acknowledges them.
    default:
        return {ScannerPeer::reply(request, {acknowledged})};
    }
}

ScannerModel::ScannerModel() : state(std::make_shared<State>()) {}

// Replaces a handler set earlier; without the erase respond() would still find that one first.
void ScannerModel::answer(Command command, std::vector<Bytes> payloads) {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->scripts.erase(command);
    state->payloads[command] = std::move(payloads);
}

void ScannerModel::answerWith(Command command, ScannerPeer::Script answer) {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->payloads.erase(command);
    state->scripts[command] = std::move(answer);
}

// Replaces the whole block, whereas a write request changes only the bytes it covers.
void ScannerModel::preload(driver::Block block, Bytes bytes) {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->blocks[block] = std::move(bytes);
}

// Returns a copy, empty for a block that was never touched, and does not create it.
Bytes ScannerModel::block(driver::Block block) const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    const auto found = state->blocks.find(block);
    return found == state->blocks.end() ? Bytes() : found->second;
}

// The lambda shares ownership of the state, so the script still works after the model is gone.
ScannerPeer::Script ScannerModel::script() const {
    return [state = state](const Packet& request) { return state->respond(request); };
}

// Encodes a message that answers no request, so the command and argument come from the caller. It
// does not touch the tables.
Bytes ScannerModel::unasked(Command command, const std::vector<Bytes>& payloads,
                            std::int32_t argument) {
    return ScannerPeer::encode(comm::Message{command, argument}, payloads);
}

// The characters alone, without a closing null.
Bytes ScannerModel::text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace qov::peer
