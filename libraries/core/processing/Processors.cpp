/*
 * Takes frames and stream descriptions from a producer and hands them on decoded and at the
 * output's audio rate. Both process and setInfo go through infoStep, which caches the rewritten
 * description and reports when it changed, so that the caller then refreshes the decode pools.
 * Frames that need work are posted to the worker threads, where runJob decodes, resamples and
 * builds a new image. One mutex guards the cached description, another the pools, and the two are
 * never held together.
 */
#include "core/processing/Processors.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/image/Pool.h"
#include "core/log/Log.h"
#include "core/processing/AudioResampling.h"
#include "core/processing/IAudioSampling.h"
#include "core/thread/ThreadPool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

namespace qov {

namespace {

constexpr int workerCount = 3;

/// Multiplied in 32 bits as the scanner does, then widened.
std::size_t frameBytes(const ImageInfo& info) noexcept {
    // This value keys the pools and the refused set and is also what runJob checks the finished
    // frame against, so all of them must use the same arithmetic.
    return static_cast<std::uint32_t>(info.size.samplesPerLine * info.size.numberOfLines *
                                      info.size.sampleSize);
}

bool isCompressed(const ImageInfo& info) noexcept {
    return info.compression != CompressionType::none;
}

/// What the info step gives a caller.
struct Processed {
    std::shared_ptr<const InfoMap> map;
    // Stays 0 when no stream in the map has audio.
    double rate = 0.0;
    // True only for the call that brought in a new description; that caller must then run
    // updatePools.
    bool changed = false;
};

} // namespace

struct Processors::Impl {
    Impl(std::shared_ptr<const process::IAudioSampling> sampler, DecodeFunction decode)
        : decode(decode), sampler(std::move(sampler)) {}

    DecodeFunction decode;

    std::mutex poolMutex;
    // Keyed by frame bytes, so compressed streams with equal frame sizes share one pool. Guarded
    // by poolMutex, as is refused.
    std::map<std::uint64_t, std::shared_ptr<Pool>> pools;
    /// Compressed streams (key, frame bytes) whose frames no pool may hold: dropped.
    std::set<std::pair<std::uint32_t, std::uint64_t>> refused;

    std::shared_ptr<const process::IAudioSampling> sampler;

    std::mutex infoMutex;
    // The map as it last came in, kept to recognise a repeat; processedMap and outputRate are the
    // results that belong to it.
    std::shared_ptr<const InfoMap> lastMap;
    std::shared_ptr<const InfoMap> processedMap;
    double outputRate = 0.0;
    bool warnedRate = false;

    // Declared last so that it is destroyed first: queued jobs still use the state above.
    ThreadPool workers{workerCount};

    Processed infoStep(const std::shared_ptr<const InfoMap>& map);
    double rateFor(const AudioInfo& audio);
    void updatePools(const InfoMap& map);
    std::shared_ptr<Pool> poolFor(const Image& image);
    bool isRefused(const Image& image);
    void runJob(const std::shared_ptr<const Image>& image,
                const std::shared_ptr<const InfoMap>& processed, double rate,
                const ImageDone& done);
};

// Called with infoMutex held, which also guards warnedRate. The sampler's outputRate must
// therefore not call back into process or setInfo on the same thread. Without a sampler the
// stream's own rate is used.
double Processors::Impl::rateFor(const AudioInfo& audio) {
    const double rate = sampler ? sampler->outputRate(audio) : audio.samplingRate;
    if (std::isfinite(rate) && rate > 0.0) {
        return rate;
    }
    // A device without a usable rate (the null device answers -1) plays nothing at a
    // wrong speed: the stream keeps its own rate.
    if (!warnedRate) {
        // Never reset, so the warning comes once in the life of the object, not once per
        // description.
        warnedRate = true;
        QOV_LOG(warn) << "Audio output gave rate " << rate << "; keeping the stream's rate "
                      << audio.samplingRate;
    }
    return audio.samplingRate;
}

Processed Processors::Impl::infoStep(const std::shared_ptr<const InfoMap>& map) {
    const std::lock_guard<std::mutex> lock(infoMutex);
    // The pointer comparison spares the full one when the producer reuses its map. A new map
    // object with equal contents also counts as unchanged and gets the processedMap already made.
    if (lastMap && (map == lastMap || *map == *lastMap)) {
        return {processedMap, outputRate, false};
    }
    lastMap = map;

    double rate = 0.0;
    for (const auto& [key, info] : *map) {
        if (info.audio) {
            // The first stream with audio sets the rate for all. Without a sampler, streams at
            // 44100 and 48000 in that order both end up described as 44100.
            rate = rateFor(*info.audio);
            break;
        }
    }
    bool needsCopy = false;
    for (const auto& [key, info] : *map) {
        if (isCompressed(info) || (info.audio && info.audio->samplingRate != rate)) {
            needsCopy = true;
            break;
        }
    }
    if (needsCopy) {
        // The incoming map is shared and const, so the changes go into a copy.
        InfoMap::Base copy(map->begin(), map->end());
        for (auto& [key, info] : copy) {
            info.compression = CompressionType::none;
            if (info.audio) {
                info.audio->samplingRate = rate;
            }
        }
        processedMap = InfoMap::make(std::move(copy));
    } else {
        processedMap = map;
    }
    outputRate = rate;
    return {processedMap, outputRate, true};
}

// The caller must hold poolMutex. Pools for sizes already known are kept, new sizes get one, and
// sizes this map no longer uses are removed.
void Processors::Impl::updatePools(const InfoMap& map) {
    std::set<std::uint64_t> sizes;
    std::set<std::pair<std::uint32_t, std::uint64_t>> tooLarge;
    for (const auto& [key, info] : map) {
        if (!isCompressed(info)) {
            continue;
        }
        const std::uint64_t size = frameBytes(info);
        if (pools.find(size) == pools.end()) {
            // A description from the scanner must not size a pool past the limit.
            auto pool = std::make_shared<Pool>(static_cast<std::size_t>(size));
            // No capacity means that not even one frame fits under the limit. Such a pool is not
            // stored, and the stream goes into refused.
            if (pool->capacity() == 0) {
                tooLarge.emplace(key, size);
                // refused still holds the result of the previous call here, so a stream that was
                // refused already is not logged again.
                if (refused.count({key, size}) == 0) {
                    QOV_LOG(error)
                        << "Dropping the frames of stream " << key << ": a frame of " << size
                        << " bytes exceeds the pool limit of " << pool->byteLimit() << " bytes";
                }
                continue;
            }
            pools.emplace(size, std::move(pool));
        }
        sizes.insert(size);
    }
    refused = std::move(tooLarge);
    // A pool that goes lives on in the blocks still taken from it.
    for (auto it = pools.begin(); it != pools.end();) {
        it = sizes.count(it->first) != 0 ? std::next(it) : pools.erase(it);
    }
}

std::shared_ptr<Pool> Processors::Impl::poolFor(const Image& image) {
    const std::uint64_t size = frameBytes(image.info());
    const std::lock_guard<std::mutex> lock(poolMutex);
    // A queued job may run after a newer description has replaced the pools, so they are first
    // brought in line with this image's own map. The result is still null when its size fits no
    // pool.
    updatePools(*image.infoMap());
    const auto it = pools.find(size);
    return it != pools.end() ? it->second : nullptr;
}

bool Processors::Impl::isRefused(const Image& image) {
    const std::lock_guard<std::mutex> lock(poolMutex);
    return refused.count({image.streamId(), frameBytes(image.info())}) != 0;
}

// Runs on a worker thread. Exceptions are left to the posted handler, which logs them and drops
// the frame.
void Processors::Impl::runJob(const std::shared_ptr<const Image>& image,
                              const std::shared_ptr<const InfoMap>& processed, double rate,
                              const ImageDone& done) {
    const ImageInfo& info = image->info();
    std::shared_ptr<const DataBlock> block = image->block();
    if (isCompressed(info)) {
        if (!decode) {
            throw std::runtime_error("No decoder for compressed frames");
        }
        const std::shared_ptr<Pool> pool = poolFor(*image);
        // The decoder takes a 32-bit size; a larger one is capped here, since a plain cast would
        // wrap it to a small number.
        const auto size = static_cast<std::uint32_t>(
            std::min<std::size_t>(image->size(), std::numeric_limits<std::uint32_t>::max()));
        block =
            std::make_shared<const DataBlock>(decode(image->data(), size, pool, info.compression));
    }
    std::shared_ptr<const FrameTag> tag = image->tag();
    if (needsResampling(*image, rate)) {
        // The tag is shared and const, so the new audio goes into a copy. needsResampling has
        // already established that both the tag and info.audio exist.
        auto resampled = std::make_shared<FrameTag>(*tag);
        resampled->audio = process::resampleAudio(tag->audio, info.audio->samplingRate, rate);
        tag = std::move(resampled);
    }
    auto result = std::make_shared<const Image>(std::move(block), std::move(tag),
                                                image->hardwareId(), processed);
    // The original description gives the size of the decoded frame, so an empty or short block
    // from the decoder ends here without reaching done.
    if (result->size() != frameBytes(info)) {
        return;
    }
    done(result);
}

Processors::Processors(std::shared_ptr<const process::IAudioSampling> sampler,
                       DecodeFunction decode)
    : impl_(std::make_unique<Impl>(std::move(sampler), decode)) {}

// Defined here because unique_ptr can destroy Impl only where its type is complete.
Processors::~Processors() = default;

void Processors::process(const std::shared_ptr<const Image>& image, ImageDone done) {
    if (!image || !image->infoMap() ||
        image->infoMap()->find(image->streamId()) == image->infoMap()->end()) {
        QOV_LOG(debug) << "Dropped an image without a description of its stream";
        return;
    }
    // infoStep has released its mutex by the time it returns, so poolMutex is never taken inside
    // it.
    const Processed processed = impl_->infoStep(image->infoMap());
    if (processed.changed) {
        const std::lock_guard<std::mutex> lock(impl_->poolMutex);
        // Done before isRefused is asked below, so that a new stream which is too large is dropped
        // from its first frame.
        impl_->updatePools(*image->infoMap());
    }
    const ImageInfo& info = image->info();
    if (!isCompressed(info) && !needsResampling(*image, processed.rate)) {
        done(image);
        return;
    }
    if (isCompressed(info) && impl_->isRefused(*image)) {
        return; // logged once with its description
    }
    // Shared so that a copy of the posted handler copies a pointer, not the callable and what it
    // captured.
    auto shared = std::make_shared<ImageDone>(std::move(done));
    // Map and rate are captured as they were for this frame; a later description does not alter
    // jobs already queued. The raw impl pointer holds because Impl joins its workers before its
    // other members go.
    boost::asio::post(impl_->workers.context(), [impl = impl_.get(), map = processed.map,
                                                 rate = processed.rate, image,
                                                 done = std::move(shared)] {
        // A worker must survive whatever one frame does: the frame is dropped instead.
        try {
            impl->runJob(image, map, rate, *done);
        } catch (const std::exception& error) {
            QOV_LOG(error) << "Dropped frame " << image->hardwareId() << " of stream "
                           << image->streamId() << ": " << error.what();
        } catch (...) {
            QOV_LOG(error) << "Dropped frame " << image->hardwareId() << " of stream "
                           << image->streamId() << ": unknown error";
        }
    });
}

void Processors::setInfo(const std::shared_ptr<const InfoMap>& map, const InfoDone& done) {
    if (!map) {
        return;
    }
    const Processed processed = impl_->infoStep(map);
    if (processed.changed) {
        const std::lock_guard<std::mutex> lock(impl_->poolMutex);
        impl_->updatePools(*map);
    }
    // Called with no lock held, and also when the description is a repeat.
    done(processed.map);
}

} // namespace qov
