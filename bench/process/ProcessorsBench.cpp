// Decoding 640x480 grey JPEG frames through the processors beside a bare decode of the same
// bytes, and resampling one Doppler frame of audio beside a copy of it.

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/Pool.h"
#include "core/processing/AudioResampling.h"
#include "core/processing/Processors.h"
#include "core/testsupport/AllocationCounter.h"
#include "gui/imageutilities/Files.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

using namespace qov;

// Makes one synthetic JPEG frame and times its decoding at three levels: QImage alone, decodeImage
// writing into a Pool, and Processors handing frames to worker threads. For the last, a Countdown
// links the benchmark thread to the workers: expect sets the number of frames, the receiver counts
// them down, and wait blocks until none is left. The audio pair at the end is separate and
// compares resampling with a plain copy of the same samples.
constexpr int width = 640;
constexpr int height = 480;

QByteArray jpegFrame() {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Speckle-like texture: a smooth ramp alone compresses unrealistically well.
            image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13 + (x * y) % 29) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

std::shared_ptr<const Image> jpegImage(const QByteArray& file) {
    ImageInfo info;
    info.size = {width, height, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::jpeg;
    // Built on the first call and shared by later images. Its key 1 matches the stream id in the
    // tag and the number given to the Image.
    static const auto map = InfoMap::make({{1, info}});
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 1;
    return std::make_shared<const Image>(
        std::make_shared<const DataBlock>(static_cast<std::size_t>(file.size()), file.constData()),
        std::move(tag), 1, map);
}

/// Waits for a number of frames handed on by the workers.
struct Countdown {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
    // Collects the distinct data addresses over the whole run; expect does not clear it. A block
    // that is used again adds nothing, so the size shows how much frame memory was in play.
    std::set<const void*> blocks;

    // Has to be called before the frames are submitted. A worker finishing earlier would count
    // down from the old value, and wait would then never see zero.
    void expect(int count) {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = count;
    }
    // The callback refers to this Countdown, so the object must outlive the frames it was handed
    // out for. The lock is needed because several workers may call it at once.
    Processors::ImageDone receiver() {
        return [this](const std::shared_ptr<const Image>& image) {
            const std::lock_guard<std::mutex> lock(mutex);
            blocks.insert(image->data());
            if (--pending == 0) {
                done.notify_all();
            }
        };
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers the case where the last frame arrived before the wait began, when
        // the notification has already gone by.
        done.wait(lock, [this] { return pending == 0; });
    }
};

void BM_BareLoadFromData(benchmark::State& state) {
    const QByteArray file = jpegFrame();
    const long before = testsupport::allocationCount();
    for (auto _ : state) {
        QImage image;
        image.loadFromData(file, "JPG");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    // The decoder's own objects; the processors add their job and image records to these.
    state.counters["news per frame"] =
        static_cast<double>(testsupport::allocationCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareLoadFromData)->Unit(benchmark::kMicrosecond);

void BM_DecodeIntoPool(benchmark::State& state) {
    const QByteArray file = jpegFrame();
    // One byte per grey pixel: 640 * 480 makes 307200 bytes for a frame.
    const auto pool = std::make_shared<Pool>(width * height);
    for (auto _ : state) {
        DataBlock block = imageutilities::decodeImage(
            reinterpret_cast<const std::uint8_t*>(file.constData()),
            static_cast<std::uint32_t>(file.size()), pool, CompressionType::jpeg);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeIntoPool)->Unit(benchmark::kMicrosecond);

// One frame at a time: the latency of one frame through a worker.
void BM_ProcessOneFrame(benchmark::State& state) {
    const auto image = jpegImage(jpegFrame());
    Processors processors(nullptr, &imageutilities::decodeImage);
    Countdown countdown;
    for (auto _ : state) {
        countdown.expect(1);
        processors.process(image, countdown.receiver());
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["distinct blocks"] = static_cast<double>(countdown.blocks.size());
}
// The decoding runs on a worker while this thread sleeps, so the thread's own CPU time would miss
// it; wall time is used instead.
BENCHMARK(BM_ProcessOneFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A burst of frames on the three workers; the time per frame is the wall time divided by
// the burst.
void BM_ProcessBurst(benchmark::State& state) {
    // Stays below the pool's 32 blocks, so a whole burst can hold its frames at the same time.
    constexpr int burst = 30;
    const auto image = jpegImage(jpegFrame());
    Processors processors(nullptr, &imageutilities::decodeImage);
    Countdown countdown;
    long allocations = 0;
    for (auto _ : state) {
        const long before = testsupport::allocationCount();
        countdown.expect(burst);
        for (int i = 0; i < burst; ++i) {
            processors.process(image, countdown.receiver());
        }
        countdown.wait();
        // Read after wait, so the workers' allocations for the burst are included, as are those
        // for creating the receivers.
        allocations += testsupport::allocationCount() - before;
    }
    state.SetItemsProcessed(state.iterations() * burst);
    // kIsRate divides the frames by the elapsed time and kInvert turns that into seconds per
    // frame: 300 frames in 0.6 s are 500 per second, or 0.002 s each.
    state.counters["per frame us"] =
        benchmark::Counter(static_cast<double>(state.iterations() * burst),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["news per frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * burst);
    // Blocks come from one pool of 32: a growing count would mean fresh frame memory.
    state.counters["distinct blocks"] = static_cast<double>(countdown.blocks.size());
}
BENCHMARK(BM_ProcessBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::int16_t> dopplerAudio() {
    std::vector<std::int16_t> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples are interleaved in pairs, so 0 and 1 share frame 0 and both channels carry the
        // same tone. The 4800 samples make 2400 frames.
        const std::size_t frame = i / 2;
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(0.05 * static_cast<double>(frame)));
    }
    return samples;
}

void BM_CopyAudioFrame(benchmark::State& state) {
    const auto samples = dopplerAudio();
    for (auto _ : state) {
        // The copy allocates a new vector in each iteration, as the resampler's returned output
        // does, which keeps the two comparable.
        std::vector<std::int16_t> copy = samples;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyAudioFrame)->Unit(benchmark::kMicrosecond);

void BM_ResampleAudioFrame(benchmark::State& state) {
    const auto samples = dopplerAudio();
    for (auto _ : state) {
        auto output = process::resampleAudio(samples, 44100, 48000);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_ResampleAudioFrame)->Unit(benchmark::kMicrosecond);

} // namespace
