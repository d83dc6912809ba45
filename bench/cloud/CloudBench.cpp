// Upload bodies are read twice (digest, then transfer) without ever being held whole: the
// bundle device must stay close to copying and hashing the same bytes, holding at most two
// images, and writing a form body to a file must stay close to copying the file. Each at
// 200 MB (MiB for the files), and at 4, the size the smoke run takes.

#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "gui/cloud/transfer/ImageDevice.h"
#include "gui/cloud/transfer/S3.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace qov;

// Sizes are decimal: 200 MB makes 500 images and 4 MB makes 10.
constexpr std::size_t imageBytes = 400 * 1000;
constexpr qint64 readSize = 16 * 1024;

// Blocks alive now, and the highest that count has reached. The loader in bundle() raises them and
// the block's deleter lowers the first; they are atomic so that the count holds whichever thread
// drops a block.
std::atomic<int> live{0};
std::atomic<int> mostLive{0};

/// The number of images in `megabytes` MB.
int imagesIn(std::int64_t megabytes) {
    return static_cast<int>(megabytes * 1000 * 1000 / static_cast<std::int64_t>(imageBytes));
}

// Each image gets a loader instead of bytes, so a block exists only from a call of the loader
// until its last owner lets go. The loader refers to the source by reference, so the source must
// outlive the images; bundleReadTwice declares it first for that reason.
std::shared_ptr<const patient::LoadedImages> bundle(const std::vector<char>& source,
                                                    int imageCount) {
    auto images = std::make_shared<patient::LoadedImages>();
    auto map = InfoMap::make({{0, ImageInfo()}});
    for (int i = 0; i < imageCount; ++i) {
        images->images.emplace_back(
            imageBytes, std::make_shared<FrameTag>(), 0, map,
            [&source](const ImageInfo&, std::uint32_t, std::uint64_t) {
                const int now = ++live;
                int most = mostLive.load();
                // Raises the peak without a lock. A failed exchange reloads the current peak into
                // `most`, so the loop ends once this count is stored or another thread has stored
                // one at least as high. With now at 2 and a peak of 1, the peak becomes 2.
                while (now > most && !mostLive.compare_exchange_weak(most, now)) {
                }
                return std::shared_ptr<const DataBlock>(new DataBlock(source.size(), source.data()),
                                                        [](const DataBlock* block) {
                                                            // The custom deleter is what lets the count fall
                                                            // again; a plain delete would make every block ever
                                                            // loaded look alive.
                                                            --live;
                                                            delete block;
                                                        });
            });
    }
    return images;
}

void bundleReadTwice(benchmark::State& state) {
    const int imageCount = imagesIn(state.range(0));
    const std::vector<char> source(imageBytes, 'q');
    const auto images = bundle(source, imageCount);
    std::vector<char> buffer(readSize);
    // The library may call this function several times with growing iteration counts, so the peak
    // of an earlier call has to be cleared.
    mostLive = 0;
    for (auto _ : state) {
        const auto device = cloud::makeImageDevice(QUuid::createUuid(), images);
        QCryptographicHash hash(QCryptographicHash::Md5);
        qint64 n = 0;
        // The read gives 0 at the end and a negative value on an error, and either one ends the
        // pass.
        while ((n = device->read(buffer.data(), readSize)) > 0) {
            hash.addData(buffer.data(), static_cast<int>(n));
        }
        // Rewinds the same device for the second pass, which stands for the transfer and therefore
        // does no hashing.
        device->seek(0);
        while ((n = device->read(buffer.data(), readSize)) > 0) {
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::DoNotOptimize(hash.result());
    }
    state.counters["most images held"] = mostLive.load();
    // The bytes are counted once per iteration although they are read twice, so the rate can be
    // set directly beside that of copyAndHash.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * imageCount *
                            static_cast<std::int64_t>(imageBytes));
}

// The baseline: copy each image's bytes once and hash them.
void copyAndHash(benchmark::State& state) {
    const int imageCount = imagesIn(state.range(0));
    const std::vector<char> source(imageBytes, 'q');
    std::vector<char> copy(imageBytes);
    for (auto _ : state) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (int i = 0; i < imageCount; ++i) {
            std::memcpy(copy.data(), source.data(), imageBytes);
            hash.addData(copy.data(), static_cast<int>(imageBytes));
        }
        benchmark::DoNotOptimize(hash.result());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * imageCount *
                            static_cast<std::int64_t>(imageBytes));
}

// The second field of statm is the resident size in pages, taken here as 4 kB each: 2560 pages
// give 10240. If the file cannot be read, the result is 0.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

/// A file of `state.range(0)` MiB.
QString bigFile(const QTemporaryDir& dir, const benchmark::State& state) {
    const QString path = dir.filePath("raw.bin");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The file is written in pieces of 1 MiB, so making it never needs the whole content in
    // memory. It is closed and flushed when the function returns, before a caller opens the path.
    const QByteArray chunk(1 << 20, 'r');
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        file.write(chunk);
    }
    return path;
}

void httpBodyOfFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = bigFile(dir, state);
    cloud::S3Info info;
    info.policy = "policy";
    // Taken after the big file has been written, so that the memory used in making it is not
    // counted as growth.
    const long before = residentKb();
    long grown = 0;
    for (auto _ : state) {
        // Opened anew on each pass so that reading starts at the first byte; a device left over
        // from the previous pass would already be at its end.
        QFile device(path);
        device.open(QIODevice::ReadOnly);
        cloud::writeHttpBody(dir.filePath("body"), &device, cloud::makeBoundary(), info);
        // Sampled after each body is written, keeping the largest growth of the run.
        grown = std::max(grown, residentKb() - before);
    }
    state.counters["resident growth kB"] = static_cast<double>(grown);
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
}

// The baseline: copying the same file.
void plainFileCopy(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = bigFile(dir, state);
    for (auto _ : state) {
        // QFile::copy refuses to overwrite an existing file, so without this removal every pass
        // after the first would copy nothing. On the first pass there is nothing to remove and the
        // call simply fails.
        QFile::remove(dir.filePath("copy"));
        QFile::copy(path, dir.filePath("copy"));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
}

// The digest a form body needs on top of the copy: the floor of writing a body.
void plainFileCopyAndHash(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = bigFile(dir, state);
    for (auto _ : state) {
        QFile::remove(dir.filePath("copy"));
        QFile::copy(path, dir.filePath("copy"));
        QFile source(path);
        source.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Md5);
        // Hashes the original through a second open, reading to the end of the device, so this
        // pass costs one copy plus one full read.
        hash.addData(&source);
        benchmark::DoNotOptimize(hash.result());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
}

BENCHMARK(bundleReadTwice)->Arg(200)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(copyAndHash)->Arg(200)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(httpBodyOfFile)->Arg(200)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(plainFileCopy)->Arg(200)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(plainFileCopyAndHash)->Arg(200)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
