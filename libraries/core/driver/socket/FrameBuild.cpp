#include "core/driver/socket/FrameBuild.h"

#include "core/image/FrameTag.h"
#include "core/log/Log.h"
#include "core/wire/Convert.h"

#include <xxhash.h>

#include <cstring>
#include <stdexcept>

namespace qov::comm {

FrameBuild::FrameBuild(driver::StreamedImageSignal& images, driver::HeaderSignal& headers)
    : images(images), headers(headers) {}

void FrameBuild::handleData(const RecordHeader& header, const std::uint8_t* bytes,
                            std::uint64_t time) {
    headers(header);
    if (header.tagLength != 0) {
        startFrame(header, bytes, time);
        return;
    }
    for (auto& entry : streams) {
        for (PendingFrame* frame : {&entry.second.previous, &entry.second.current}) {
            if (frame->block && frame->id == header.frameId) {
                copyInto(*frame, header, bytes);
                return;
            }
        }
    }
    QOV_LOG(error) << "Cannot match packet to existing frame ID " << header.frameId << " ("
                   << header.offset << ":" << header.dataLength << " of " << header.frameSize
                   << ")";
}

void FrameBuild::startFrame(const RecordHeader& header, const std::uint8_t* bytes,
                            std::uint64_t time) {
    std::shared_ptr<const FrameTag> tag;
    try {
        tag = std::make_shared<const FrameTag>(fromBytes<FrameTag>(bytes, header.tagLength));
    } catch (const std::runtime_error& error) {
        QOV_LOG(error) << "Failed to recreate frame tag: " << error.what();
        return;
    }
    if (header.frameSize > maxFrameSize) {
        if (!oversizeLogged) {
            oversizeLogged = true;
            QOV_LOG(error) << "Dropping frame " << header.frameId << " of " << header.frameSize
                           << " bytes, over the limit of " << maxFrameSize << " bytes";
        }
        return;
    }
    auto found = streams.find(tag->streamId);
    if (found == streams.end()) {
        if (streams.size() >= maxStreams) {
            if (!streamsLogged) {
                streamsLogged = true;
                QOV_LOG(error) << "Dropping frames of stream " << tag->streamId << ": more than "
                               << maxStreams << " streams";
            }
            return;
        }
    }
    // Zero-filled, so that the checksum of an incomplete frame reads defined bytes.
    auto block = std::make_unique<DataBlock>(header.frameSize);
    if (block->size() != header.frameSize) {
        if (!allocationLogged) {
            allocationLogged = true;
            QOV_LOG(error) << "Cannot allocate frame " << header.frameId << " of "
                           << header.frameSize << " bytes";
        }
        return;
    }
    if (block->size() != 0) {
        std::memset(block->data(), 0, block->size());
    }
    Slots& slots = found != streams.end() ? found->second : streams[tag->streamId];
    if (slots.previous.block) {
        sendImage(slots.previous);
    }
    std::swap(slots.previous, slots.current);
    slots.current = PendingFrame{header.frameId, std::move(tag), 0, std::move(block), time};
    copyInto(slots.current, header, bytes + header.tagLength);
}

void FrameBuild::copyInto(PendingFrame& frame, const RecordHeader& header,
                          const std::uint8_t* data) {
    const std::uint64_t end = std::uint64_t{header.offset} + header.dataLength;
    if (end <= frame.block->size()) {
        if (header.dataLength != 0) {
            std::memcpy(frame.block->data() + header.offset, data, header.dataLength);
        }
        frame.received += header.dataLength;
    }
    if (frame.received == frame.block->size()) {
        sendImage(frame);
    }
}

void FrameBuild::sendImage(PendingFrame& frame) {
    if (!frame.block) {
        return;
    }
    const std::uint32_t expected = frame.tag ? frame.tag->checksum : 0;
    const std::uint32_t actual = XXH32(frame.block->data(), frame.block->size(), 0);
    if (expected != actual) {
        QOV_LOG(error) << "Image checksums do not match for " << frame.id << ": tag had "
                       << expected << " but data was " << actual;
        return;
    }
    driver::StreamedImage image{frame.id, frame.tag, frame.received,
                                std::shared_ptr<DataBlock>(std::move(frame.block)), frame.time};
    images(image);
}

} // namespace qov::comm
