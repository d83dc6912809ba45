/*
 * Exercises Processors through both of its entries: setInfo, which turns a map of stream
 * descriptions into the map of what comes out, and process, which hands a frame on either at once
 * on the calling thread or later from a worker. The fixture gives the processors a fake output
 * rate and a decoder that records its pools and can be held at a gate. Received gathers results
 * under a lock from whichever thread delivers them. Tests of worker results wait for a count, or
 * destroy the processors to finish queued work, before they read them.
 */
#include "core/processing/Processors.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/Pool.h"
#include "core/log/Hub.h"
#include "core/processing/IAudioSampling.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/imageutilities/Files.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

using namespace std::chrono_literals;

// Gives the same rate for each stream and counts the calls, which lets a test tell a reused map
// from one worked out again.
struct FakeSampling : process::IAudioSampling {
    explicit FakeSampling(double rate) : rate(rate) {}
    double outputRate(const AudioInfo&) const override {
        ++calls;
        return rate;
    }
    double rate;
    mutable std::atomic<int> calls{0};
};

// The decode function is a plain function pointer: what the tests watch lives here.
struct DecodeWatch {
    std::mutex mutex;
    std::condition_variable changed;
    // One entry per decode call, repeats included. Weak, so that watching a pool does not keep it
    // alive and its release can be tested.
    std::vector<std::weak_ptr<Pool>> pools;
    bool gateOpen = true;
    int waiting = 0;
};
DecodeWatch watch;

DataBlock watchedDecode(const std::uint8_t* data, std::uint32_t size,
                        const std::shared_ptr<Pool>& pool, CompressionType type) {
    {
        // The lock ends before the decoding, so workers decode in parallel; waiting at the gate
        // gives the mutex up as well, which lets further calls come in and be counted.
        std::unique_lock<std::mutex> lock(watch.mutex);
        watch.pools.push_back(pool);
        ++watch.waiting;
        watch.changed.notify_all();
        watch.changed.wait(lock, [] { return watch.gateOpen; });
        --watch.waiting;
    }
    return imageutilities::decodeImage(data, size, pool, type);
}

// Frames of bPreScan hold one byte per sample, so 100 x 50 x 1 makes the 5000 bytes the tests
// expect.
ImageInfo streamInfo(std::uint32_t width, std::uint32_t height, CompressionType compression) {
    ImageInfo info;
    info.size = {width, height, 1};
    info.type = DataType::bPreScan;
    info.compression = compression;
    return info;
}

// 256 samples by 64 lines at one byte each: a matching raw frame has 16384 bytes.
ImageInfo audioInfo(double rate, std::uint32_t lines = 64) {
    ImageInfo info = streamInfo(256, lines, CompressionType::none);
    info.type = DataType::pwSpectrum;
    info.audio = AudioInfo{2, 16, rate};
    return info;
}

QByteArray pngOf(int width, int height, int seed = 0) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each row is found through scanLine, as QImage pads rows to a multiple of four bytes.
            image.scanLine(y)[x] = static_cast<uchar>(x + 3 * y + seed);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::shared_ptr<const Image> imageOf(std::shared_ptr<const DataBlock> block, std::uint32_t stream,
                                     const std::shared_ptr<const InfoMap>& map,
                                     std::uint32_t id = 1, std::vector<std::int16_t> audio = {}) {
    // The stream number picks the map entry that describes the frame; id serves both as hardware
    // id and, times 1000, as timestamp.
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = stream;
    tag->timestamp = std::uint64_t{1000} * id;
    tag->audio = std::move(audio);
    return std::make_shared<const Image>(std::move(block), std::move(tag), id, map);
}

std::shared_ptr<const Image> fileImage(const QByteArray& file, std::uint32_t stream,
                                       const std::shared_ptr<const InfoMap>& map,
                                       std::uint32_t id = 1) {
    // The block holds the compressed file, so its size is the file's length, not the frame size in
    // the map.
    return imageOf(
        std::make_shared<const DataBlock>(static_cast<std::size_t>(file.size()), file.constData()),
        stream, map, id);
}

std::shared_ptr<const Image> rawImage(std::size_t size, std::uint32_t stream,
                                      const std::shared_ptr<const InfoMap>& map,
                                      std::vector<std::int16_t> audio = {}) {
    const std::vector<std::uint8_t> samples(size, 9);
    return imageOf(std::make_shared<const DataBlock>(size, samples.data()), stream, map, 1,
                   std::move(audio));
}

/// Collects what reaches `done`, from any thread.
struct Received {
    // Guards both lists, which grow together: entry i of threads is the thread that delivered
    // image i, until a test shortens images alone.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<const Image>> images;
    std::vector<std::thread::id> threads;

    Processors::ImageDone collector() {
        return [this](const std::shared_ptr<const Image>& image) {
            const std::lock_guard<std::mutex> lock(mutex);
            images.push_back(image);
            threads.push_back(std::this_thread::get_id());
            arrived.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // Counts what is held now, not deliveries since the start, so clearing images restarts the
        // count. A timeout returns false, which fails the test instead of hanging it.
        return arrived.wait_for(lock, 10s, [&] { return images.size() >= count; });
    }
    std::size_t size() {
        const std::lock_guard<std::mutex> lock(mutex);
        return images.size();
    }
};

/// A worker may still hold its last result for a moment after `done` returned.
bool expiresSoon(const std::weak_ptr<Pool>& pool) {
    return test::waitUntil([&] { return pool.expired(); });
}

class ProcessorsTest : public ::testing::Test {
protected:
    // The watch is global and outlives each test; waiting needs no reset because a call takes
    // itself off on leaving the gate.
    void SetUp() override {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        watch.pools.clear();
        watch.gateOpen = true;
    }

    std::shared_ptr<FakeSampling> sampler = std::make_shared<FakeSampling>(48000);
    std::unique_ptr<Processors> processors = std::make_unique<Processors>(sampler, &watchedDecode);
    Received received;

    std::shared_ptr<const InfoMap> processedOf(const std::shared_ptr<const InfoMap>& map) {
        std::shared_ptr<const InfoMap> result;
        // Relies on setInfo calling back before it returns: the lambda writes to a local variable,
        // and a later call would write to one that is gone.
        processors->setInfo(map, [&](const std::shared_ptr<const InfoMap>& m) { result = m; });
        return result;
    }
};

TEST_F(ProcessorsTest, NothingToDoPassesOnTheSameObjectsAtOnce) {
    const auto map = InfoMap::make({{1, streamInfo(4, 2, CompressionType::none)}});
    EXPECT_EQ(processedOf(map), map);

    // 8 bytes fit the 4 x 2 stream. Delivery happens inside process, on this thread, so the size
    // is checked without waiting.
    const auto image = rawImage(8, 1, map);
    processors->process(image, received.collector());
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received.images[0], image);
    EXPECT_EQ(received.threads[0], std::this_thread::get_id());
    EXPECT_EQ(sampler->calls, 0);
}

TEST_F(ProcessorsTest, AMapIsWorkedOutOncePerDistinctContent) {
    const InfoMap::Base entries = {{1, streamInfo(100, 50, CompressionType::png)},
                                   {2, audioInfo(44100)},
                                   {3, audioInfo(8000)}};
    const auto map = InfoMap::make(entries);
    const auto processed = processedOf(map);
    ASSERT_NE(processed, map);
    ASSERT_EQ(processed->size(), 3U);
    for (const auto& [key, info] : *processed) {
        EXPECT_EQ(info.compression, CompressionType::none) << key;
        EXPECT_EQ(info.size.samplesPerLine, map->at(key).size.samplesPerLine) << key;
    }
    EXPECT_EQ(processed->at(2).audio->samplingRate, 48000);
    EXPECT_EQ(processed->at(3).audio->samplingRate, 48000);

    // Reuse goes by content: the same object and an equal copy both give the earlier result, with
    // the sampler asked once for the two audio streams together.
    EXPECT_EQ(processedOf(map), processed);
    EXPECT_EQ(processedOf(InfoMap::make(entries)), processed);
    EXPECT_EQ(sampler->calls, 1);

    // Any change is a new map.
    InfoMap::Base changed = entries;
    // 51 lines in place of 50 touch only the PNG stream, yet the whole map is worked out again, so
    // the sampler's count goes to 2.
    changed[1].size.numberOfLines = 51;
    EXPECT_NE(processedOf(InfoMap::make(changed)), processed);
    EXPECT_EQ(sampler->calls, 2);
    EXPECT_TRUE(processedOf(nullptr) == nullptr);
}

TEST_F(ProcessorsTest, DecodesCompressedFramesOnAWorker) {
    const auto map = InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)},
                                    {2, streamInfo(8, 2, CompressionType::none)}});
    const auto processed = processedOf(map);
    const auto image = fileImage(pngOf(100, 50), 1, map, 77);
    processors->process(image, received.collector());
    ASSERT_TRUE(received.waitFor(1));
    const auto& result = received.images[0];
    EXPECT_NE(received.threads[0], std::this_thread::get_id());
    EXPECT_EQ(result->infoMap(), processed);
    EXPECT_EQ(result->tag(), image->tag());
    EXPECT_EQ(result->hardwareId(), 77U);
    ASSERT_EQ(result->size(), 5000U);
    EXPECT_EQ(result->data()[0], 0);
    // Row 2, column 5 of the pattern from pngOf: 5 + 3 * 2 + 0 = 11.
    EXPECT_EQ(result->data()[2 * 100 + 5], 11);

    // Steady streaming decodes every frame into the one pool of its size.
    for (std::uint32_t id = 2; id < 12; ++id) {
        processors->process(fileImage(pngOf(100, 50), 1, map, id), received.collector());
    }
    ASSERT_TRUE(received.waitFor(11));
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        ASSERT_EQ(watch.pools.size(), 11U);
        const auto pool = watch.pools[0].lock();
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->bufferSize(), 5000U);
        for (const auto& used : watch.pools) {
            EXPECT_EQ(used.lock(), pool);
        }
    }
    // Only the first image stays, so the next delivery lands at index 1.
    received.images.resize(1);

    // The uncompressed stream of the same map passes with its own map.
    const auto plain = rawImage(16, 2, map);
    processors->process(plain, received.collector());
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(received.images[1], plain);
    EXPECT_EQ(received.images[1]->infoMap(), map);
}

TEST_F(ProcessorsTest, PoolsFollowTheCompressedFrameSizes) {
    const auto both = InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)},
                                     {2, streamInfo(20, 10, CompressionType::png)}});
    processors->process(fileImage(pngOf(100, 50), 1, both), received.collector());
    processors->process(fileImage(pngOf(20, 10), 2, both), received.collector());
    ASSERT_TRUE(received.waitFor(2));
    std::weak_ptr<Pool> poolA;
    std::weak_ptr<Pool> poolB;
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        ASSERT_EQ(watch.pools.size(), 2U);
        // Two workers may decode in either order, so the pools are told apart by buffer size: 5000
        // bytes for 100 x 50, 200 for 20 x 10.
        for (const auto& pool : watch.pools) {
            (pool.lock()->bufferSize() == 5000 ? poolA : poolB) = pool;
        }
    }
    ASSERT_EQ(poolB.lock()->bufferSize(), 200U);
    received.images.clear(); // blocks keep their pools alive

    const auto onlyB = InfoMap::make({{2, streamInfo(20, 10, CompressionType::png)}});
    // No setInfo comes first: process works out the map it finds on the image, and with stream 1
    // gone from it the larger pool is let go.
    processors->process(fileImage(pngOf(20, 10), 2, onlyB), received.collector());
    ASSERT_TRUE(received.waitFor(1));
    EXPECT_TRUE(expiresSoon(poolA));
    EXPECT_EQ(received.images[0]->block()->size(), 200U);
    EXPECT_FALSE(poolB.expired());
    // This image would otherwise hold the smaller pool past the next change of map.
    received.images.clear();

    const auto none = InfoMap::make({{2, streamInfo(20, 10, CompressionType::none)}});
    processedOf(none);
    EXPECT_TRUE(expiresSoon(poolB));
}

TEST_F(ProcessorsTest, AStreamWhoseFramesNoPoolMayHoldIsDroppedWithOneError) {
    std::vector<std::string> errors;
    std::mutex errorMutex;
    const log::Connection logged = log::connect(
        log::Level::error, [&](const log::Info&, const std::shared_ptr<const std::string>& text) {
            const std::lock_guard<std::mutex> lock(errorMutex);
            errors.push_back(*text);
        });
    const auto errorTexts = [&] {
        const std::lock_guard<std::mutex> lock(errorMutex);
        return errors;
    };
    // 65535 x 65535 one-byte samples: a pool of almost 4 GiB buffers, over the 256 MiB bound.
    const auto map = InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)},
                                    {2, streamInfo(65535, 65535, CompressionType::png)}});
    processedOf(map);
    for (std::uint32_t id = 1; id <= 3; ++id) {
        // Stream 2 is dropped; ids 11 to 13 of stream 1 must still come through, which makes three
        // results.
        processors->process(fileImage(pngOf(100, 50), 2, map, id), received.collector());
        processors->process(fileImage(pngOf(100, 50), 1, map, 10 + id), received.collector());
    }
    processedOf(InfoMap::make(InfoMap::Base(map->begin(), map->end())));
    ASSERT_TRUE(received.waitFor(3));
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        ASSERT_EQ(watch.pools.size(), 3U) << "only stream 1 reaches the decoder";
        for (const auto& pool : watch.pools) {
            ASSERT_TRUE(pool.lock());
            EXPECT_EQ(pool.lock()->bufferSize(), 5000U);
        }
    }
    EXPECT_EQ(errorTexts(), std::vector<std::string>{
                                "Dropping the frames of stream 2: a frame of 4294836225 bytes "
                                "exceeds the pool limit of 268435456 bytes"});

    // Another description of the stream is logged again; one that fits is taken.
    const auto other = InfoMap::make({{2, streamInfo(65535, 4097, CompressionType::png)}});
    // 65535 x 4097 is 268496895 bytes, 61439 over the limit, while 4096 lines would stay below it.
    // The message is there when process returns, so nothing waits for it.
    processors->process(fileImage(pngOf(100, 50), 2, other, 4), received.collector());
    EXPECT_EQ(errorTexts().size(), 2U);
    const auto fits = InfoMap::make({{2, streamInfo(20, 10, CompressionType::png)}});
    processors->process(fileImage(pngOf(20, 10), 2, fits, 5), received.collector());
    ASSERT_TRUE(received.waitFor(4));
    EXPECT_EQ(received.images.back()->hardwareId(), 5U);
    EXPECT_EQ(errorTexts().size(), 2U);
}

TEST_F(ProcessorsTest, FailedFramesAreDroppedAndTheWorkersGoOn) {
    const auto map = InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)},
                                    {2, streamInfo(100, 50, static_cast<CompressionType>(3))},
                                    {3, streamInfo(100, 40, CompressionType::png)}});
    QByteArray corrupt = pngOf(100, 50);
    corrupt.truncate(corrupt.size() / 2);
    processors->process(fileImage(corrupt, 1, map, 1), received.collector());
    // The same file decodes for stream 1, so only the compression type of stream 2 can make this
    // frame fail.
    processors->process(fileImage(pngOf(100, 50), 2, map, 2), received.collector());
    // A valid PNG of another size than its stream says.
    processors->process(fileImage(pngOf(100, 50), 3, map, 3), received.collector());
    // A plain int is enough: a worker writes it, and the test reads it only after reset has ended
    // the workers.
    int throwingCalls = 0;
    processors->process(fileImage(pngOf(100, 50), 1, map, 4),
                        [&](const std::shared_ptr<const Image>&) {
                            ++throwingCalls;
                            // The exception leaves the receiver on a worker, which must survive it
                            // to handle the six frames that follow.
                            throw std::runtime_error("receiver failed");
                        });
    for (std::uint32_t id = 5; id < 11; ++id) {
        processors->process(fileImage(pngOf(100, 50), 1, map, id), received.collector());
    }
    processors.reset(); // runs everything queued
    EXPECT_EQ(throwingCalls, 1);
    ASSERT_EQ(received.images.size(), 6U);
    for (const auto& image : received.images) {
        EXPECT_GE(image->hardwareId(), 5U);
    }
}

TEST_F(ProcessorsTest, ResamplesDopplerAudioToTheOutputRate) {
    const auto map = InfoMap::make({{1, audioInfo(44100)}});
    const auto processed = processedOf(map);
    EXPECT_EQ(processed->at(1).audio->samplingRate, 48000);

    // Equal samples stay equal under interpolation, so the expected result is simply more of the
    // value 12.
    const auto image = rawImage(std::size_t{256} * 64, 1, map, std::vector<std::int16_t>(2000, 12));
    processors->process(image, received.collector());
    ASSERT_TRUE(received.waitFor(1));
    const auto& result = received.images[0];
    // Only the tag changes with the audio: the image samples are shared, and the source image's
    // own tag keeps its 2000 values.
    EXPECT_EQ(result->block(), image->block());
    EXPECT_EQ(result->infoMap(), processed);
    // 2000 * 48000 / 44100 is about 2176.9; the result has 2176 values, not 2177.
    EXPECT_EQ(result->tag()->audio, std::vector<std::int16_t>(2176, 12));
    EXPECT_EQ(result->tag()->timestamp, image->tag()->timestamp);
    EXPECT_EQ(image->tag()->audio.size(), 2000U);

    // A frame whose size does not match its description is dropped.
    processors->process(rawImage(100, 1, map, std::vector<std::int16_t>(2000, 12)),
                        received.collector());
    // The frame had 100 bytes against the 16384 described. Finishing the queue first means that a
    // late result would be counted.
    processors.reset();
    EXPECT_EQ(received.images.size(), 1U);
}

TEST_F(ProcessorsTest, RatesThatRoundToTheSameCountPassUnchanged) {
    sampler->rate = 44120;
    const auto map = InfoMap::make({{1, audioInfo(44100)}});
    EXPECT_EQ(processedOf(map)->at(1).audio->samplingRate, 44120);
    const auto image = rawImage(std::size_t{256} * 64, 1, map, std::vector<std::int16_t>(2000, 12));
    // 2000 * 44120 / 44100 is about 2000.9, which still counts as 2000, so nothing is resampled
    // and the frame keeps its own map with 44100.
    processors->process(image, received.collector());
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received.images[0], image);
}

TEST_F(ProcessorsTest, ADeviceWithoutAUsableRateKeepsTheStreamsRate) {
    // NaN is listed because ordered comparisons with it are false, so a check such as rate <= 0
    // alone would let it through.
    for (const double bad : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        sampler->rate = bad;
        // The PNG stream makes the result differ from the source map even with no usable rate, so
        // the audio entry checked is that of a map worked out anew.
        const auto map =
            InfoMap::make({{1, audioInfo(44100)}, {2, streamInfo(100, 50, CompressionType::png)}});
        const auto processed = processedOf(map);
        EXPECT_EQ(processed->at(1).audio->samplingRate, 44100) << bad;
        const auto image =
            rawImage(std::size_t{256} * 64, 1, map, std::vector<std::int16_t>(2000, 12));
        processors->process(image, received.collector());
        ASSERT_EQ(received.size(), 1U) << bad;
        EXPECT_EQ(received.images[0], image) << bad;
        received.images.clear();
    }
    // The rate is still NaN from the last round. With nothing to decode or resample, the source
    // map itself comes back.
    const auto audioOnly = InfoMap::make({{1, audioInfo(22050.5)}});
    EXPECT_EQ(processedOf(audioOnly), audioOnly);
}

TEST_F(ProcessorsTest, FramesAreHandedOnInCompletionOrder) {
    const auto map = InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)},
                                    {2, streamInfo(8, 2, CompressionType::none)}});
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        watch.gateOpen = false;
    }
    for (std::uint32_t id = 1; id <= 3; ++id) {
        processors->process(fileImage(pngOf(100, 50), 1, map, id), received.collector());
    }
    {
        std::unique_lock<std::mutex> lock(watch.mutex);
        // Waits until three calls stand at the gate; sending the next frame earlier would not show
        // that it overtakes them.
        ASSERT_TRUE(watch.changed.wait_for(lock, 10s, [] { return watch.waiting == 3; }));
    }
    // All three workers are busy; the frame that needs nothing overtakes them.
    const auto plain = rawImage(16, 2, map);
    processors->process(plain, received.collector());
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        watch.gateOpen = true;
        watch.changed.notify_all();
    }
    ASSERT_TRUE(received.waitFor(4));
    EXPECT_EQ(received.images[0], plain);
}

TEST_F(ProcessorsTest, ConcurrentCallersAndReentrantReceivers) {
    // The two maps differ only in audio rate, so callers that alternate between them keep changing
    // the state the others use.
    const auto mapA =
        InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)}, {2, audioInfo(44100)}});
    const auto mapB =
        InfoMap::make({{1, streamInfo(100, 50, CompressionType::png)}, {2, audioInfo(32000)}});
    const QByteArray png = pngOf(100, 50);
    constexpr int perThread = 40;
    std::atomic<int> infoCalls{0};
    // A receiver that reports back into the processors, as a cine might.
    auto done = [&, collect = received.collector()](const std::shared_ptr<const Image>& image) {
        // This would deadlock if process held a non-recursive lock during the callback that
        // setInfo also takes.
        processors->setInfo(image->infoMap(),
                            [&](const std::shared_ptr<const InfoMap>&) { ++infoCalls; });
        // Collecting comes last, so a counted frame has already made its setInfo call.
        collect(image);
    };
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const auto& map = (i + t) % 2 == 0 ? mapA : mapB;
                if (i % 3 == 0) {
                    processors->setInfo(
                        map, [&](const std::shared_ptr<const InfoMap>&) { ++infoCalls; });
                }
                // i = 0, 4, ..., 36 gives 10 audio frames and 30 PNG frames per thread, 160 frames
                // in all.
                processors->process(i % 4 == 0 ? rawImage(std::size_t{256} * 64, 2, map,
                                                          std::vector<std::int16_t>(400, 1))
                                               : fileImage(png, 1, map),
                                    done);
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // All frames must be in before the reset: unique_ptr sets its pointer to null before it
    // deletes the object, and done calls through that pointer.
    ASSERT_TRUE(received.waitFor(std::size_t{4} * perThread));
    processors.reset();
    EXPECT_EQ(received.images.size(), 4U * perThread);
    // The 160 receivers alone reach this bound; the producers' own calls come on top.
    EXPECT_GE(infoCalls, 4 * perThread);
    for (const auto& image : received.images) {
        EXPECT_EQ(image->info().compression, CompressionType::none);
    }
}

} // namespace
} // namespace qov
