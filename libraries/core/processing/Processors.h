#pragma once

// The stage between a frame producer and the cine: compressed frames are decoded into
// pooled blocks, Doppler audio is resampled to the output device's rate, and the
// descriptions handed on say so. Frames that need no work pass at once on the calling
// thread; the others are handed on from one of three worker threads in the order they
// finish, not the order they came.

#include "core/enums/types/ImageEnums.h"
#include "core/image/DataBlock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qov {

class Image;
class InfoMap;
class Pool;

namespace process {
class IAudioSampling;
} // namespace process

class Processors {
public:
    /// Decodes one compressed frame into a block of the pool (when one is given); an empty
    /// block means the frame is unusable.
    using DecodeFunction = DataBlock (*)(const std::uint8_t* data, std::uint32_t size,
                                         const std::shared_ptr<Pool>& pool, CompressionType type);
    using ImageDone = std::function<void(const std::shared_ptr<const Image>&)>;
    using InfoDone = std::function<void(const std::shared_ptr<const InfoMap>&)>;

    Processors(std::shared_ptr<const process::IAudioSampling> sampler, DecodeFunction decode);
    /// Lets queued frames finish (their `done` runs) and joins the workers. The producer
    /// must be stopped first.
    ~Processors();
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;

    /// Hands the processed image to `done`: at once on this thread when nothing needs doing
    /// (the same image), else later on a worker thread. A frame that cannot be decoded, or
    /// whose size then does not match its description, never reaches `done`; nor does an
    /// image without a description of its stream, nor a frame of a compressed stream
    /// whose frames no pool may hold (over `poolByteLimit`; logged once per description).
    /// Any thread.
    void process(const std::shared_ptr<const Image>& image, ImageDone done);

    /// Calls `done` on this thread with the map as the processed images carry it: every
    /// stream uncompressed, audio at the output rate; the same map when nothing changes.
    /// A null map is ignored. Any thread.
    void setInfo(const std::shared_ptr<const InfoMap>& map, const InfoDone& done);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
