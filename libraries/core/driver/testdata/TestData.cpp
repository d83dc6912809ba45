/*
 * Loads recorded frames into memory and replaces the directory that holds them from a zip archive.
 * Public calls only post jobs to a single worker thread, so the image list needs no lock and jobs
 * see the results of those posted earlier. An update unpacks into a sibling folder, swaps it in by
 * renaming, and reloads from whatever directory is then in place. Failures to load or unpack are
 * logged, and the callback still gets the list.
 */
#include "core/driver/testdata/TestData.h"

#include "core/driver/testdata/CineInfo.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/image/Pool.h"
#include "core/log/Log.h"
#include "core/meta/Codec.h"
#include "core/thread/ThreadPool.h"
#include "core/zip/Archive.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace qov::driver {

namespace fs = std::filesystem;

namespace {

/// Frames past this size would be refused by every consumer of the image stream.
constexpr std::uint64_t maxFrameSize = 64ull * 1024 * 1024;

// unique_ptr does not call its deleter for a null pointer, so fclose never sees one.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

/// The file a frame name names, or none for an absolute name, a ".." component or a path
/// that leaves the directory through a link.
bool insideDirectory(const fs::path& directory, const std::string& name) {
    const fs::path relative(name);
    // An absolute right-hand side would replace the directory in the `/` operator below, so such
    // names are refused up front.
    if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
        relative.has_root_directory())
        return false;
    for (const auto& part : relative)
        if (part == "..")
            return false;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(directory, error);
    if (error)
        return false;
    // Resolves links in the part of the path that exists, so that a link inside the directory is
    // judged by where it leads.
    const fs::path target = fs::weakly_canonical(directory / relative, error);
    if (error)
        return false;
    // Compares whole path components, not characters: for root /d/a the target /d/a/f matches to
    // the root's end, while /d/ab differs at the last component.
    const auto mismatch = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return mismatch.first == root.end();
}

} // namespace

struct TestData::Impl {
    explicit Impl(std::string directory_) : directory(std::move(directory_)) {}

    void loadImages();
    void loadSection(const patient::CineSection& section);
    void update(const std::vector<std::uint8_t>& archive);

    // Declared first, so that it is joined before the members below go.
    std::unique_ptr<ThreadPool> worker = std::make_unique<ThreadPool>(1);
    std::string directory;
    Images images;
};

void TestData::Impl::loadImages() {
    // Cleared first, so a missing info.yml gives an empty list. When a frame fails midway, those
    // loaded before it stay in the list.
    images.clear();
    const fs::path info = fs::path(directory) / "info.yml";
    std::error_code error;
    if (!fs::exists(info, error))
        return;
    try {
        patient::CineInfo cine;
        meta::decodeRecord(cine, YAML::LoadFile(info.string()));
        // Only the first section is loaded; any others are ignored.
        if (!cine.sections.empty())
            loadSection(cine.sections.front());
    } catch (const std::exception& failure) {
        // Also what the file system or the allocator throws: the worker must live on.
        QOV_LOG(warn) << "Failed to load test data: " << failure.what();
    }
}

// Files the section's descriptions by stream id, then reads each frame file into a pooled block.
// An exception ends the load and is caught in loadImages.
void TestData::Impl::loadSection(const patient::CineSection& section) {
    InfoMap::Base infos;
    if (section.streams) {
        infos[section.streams->firstStreamId] = section.info;
        for (const auto& entry : section.streams->other)
            infos[entry.streamId] = entry.info;
    } else {
        // Key 0 matches the value_or(0) below, which is what a frame without a stream id looks up.
        infos[0] = section.info;
    }
    const auto infoMap = InfoMap::make(std::move(infos));

    const auto& size = section.info.size;
    // Widening the first factor makes the multiplications 64-bit. For example, 512 samples by 128
    // lines by 2 bytes give 131072 bytes per frame.
    const std::uint64_t frameSize =
        std::uint64_t{size.samplesPerLine} * size.numberOfLines * size.sampleSize;
    if (frameSize > maxFrameSize)
        throw std::runtime_error("Frame size " + std::to_string(frameSize) +
                                 " bytes exceeds the limit of " + std::to_string(maxFrameSize));
    // Every recorded frame is held at once: the files bound the pool, not the image area's
    // limit for streams.
    const auto pool = std::make_shared<Pool>(static_cast<std::size_t>(frameSize),
                                             std::numeric_limits<std::uint64_t>::max());

    for (const auto& file : section.files) {
        const std::string path = (fs::path(directory) / file.filename).string();
        auto block = std::make_shared<DataBlock>(pool);
        // Checked before the read below writes frameSize bytes into the block.
        if (block->size() != frameSize)
            throw std::runtime_error("Failed to read file " + path);
        // A name that leads outside the directory is never opened and fails like a missing file.
        std::unique_ptr<std::FILE, FileCloser> stream(
            insideDirectory(directory, file.filename) ? std::fopen(path.c_str(), "rb") : nullptr);
        if (!stream)
            throw std::runtime_error("Failed to open file " + path);
        // A file that is too short is an error, bytes past frameSize are not read, and a frame
        // size of 0 needs no read.
        if (frameSize > 0 && std::fread(block->data(), 1, frameSize, stream.get()) != frameSize)
            throw std::runtime_error("Failed to read file " + path);
        images.push_back(std::make_shared<const Image>(std::move(block), file.streamId.value_or(0),
                                                       file.hardwareId, file.timestamp, infoMap));
    }
}

void TestData::Impl::update(const std::vector<std::uint8_t>& archive) {
    // Unpacked beside the directory and swapped in only when complete, so a corrupt or
    // refused archive leaves the recorded frames as they were.
    // Without trailing separators, so that the staging folder lies beside the directory.
    fs::path target = fs::path(directory).lexically_normal();
    // A normalized "data/x/" has an empty filename, so its parent "data/x" is taken. The siblings
    // then become "data/x.staging" and "data/x.old".
    if (!target.has_filename() && target.has_relative_path())
        target = target.parent_path();
    const fs::path staging = target.parent_path() / (target.filename().string() + ".staging");
    const fs::path retired = target.parent_path() / (target.filename().string() + ".old");
    std::error_code ignored;
    // Removes what an interrupted run may have left, so that old files do not mix with the new
    // content.
    fs::remove_all(staging, ignored);
    fs::create_directories(staging, ignored);
    std::error_code error;
    // The directory itself is tested because the two calls above discard their errors.
    if (!fs::is_directory(staging, error)) {
        QOV_LOG(warn) << "Path could not be created: " << staging.string();
        loadImages();
        return;
    }
    try {
        zip::decompressToDirectory(archive.data(), archive.size(), staging.string());
    } catch (const std::exception& failure) {
        QOV_LOG(warn) << "Failed to decompress images in directory: " << failure.what();
        fs::remove_all(staging, ignored);
        loadImages();
        return;
    }
    fs::remove_all(retired, ignored);
    const bool hadDirectory = fs::exists(target, ignored);
    // A directory cannot be renamed onto one that has content, so the current one is moved aside
    // first. If that fails, `error` stops the second rename and the current directory remains in
    // place.
    if (hadDirectory)
        fs::rename(target, retired, error);
    if (!error)
        fs::rename(staging, target, error);
    if (error) {
        QOV_LOG(warn) << "Path could not be created: " << directory << " (" << error.message()
                      << ")";
        // A missing target means the second rename failed after the first succeeded, so the former
        // directory is moved back.
        if (hadDirectory && !fs::exists(target, ignored))
            fs::rename(retired, target, ignored);
        fs::remove_all(staging, ignored);
    }
    fs::remove_all(retired, ignored);
    // Reloads after success and failure alike, so the list reflects what is on disk.
    loadImages();
}

TestData::TestData(std::string directory) : impl_(std::make_unique<Impl>(std::move(directory))) {
    // The raw pointer stays valid because the destructor joins the worker before it frees Impl.
    boost::asio::post(impl_->worker->context(), [impl = impl_.get()] { impl->loadImages(); });
}

TestData::~TestData() {
    // Joins the worker while the directory and the image list still exist, since jobs that are
    // still queued use both.
    impl_->worker.reset();
}

// The list is read when the job runs, not when it is posted, so updates posted earlier are already
// in it.
void TestData::requestImages(Callback callback) {
    auto shared = std::make_shared<Callback>(std::move(callback));
    boost::asio::post(impl_->worker->context(),
                      [impl = impl_.get(), shared] { (*shared)(impl->images); });
}

// The archive is moved into shared storage that the job owns, so the caller need not keep it. The
// callback runs after the reload, on the worker thread.
void TestData::updateImages(std::vector<std::uint8_t> archive, Callback callback) {
    auto shared = std::make_shared<Callback>(std::move(callback));
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(archive));
    boost::asio::post(impl_->worker->context(), [impl = impl_.get(), shared, bytes] {
        impl->update(*bytes);
        (*shared)(impl->images);
    });
}

} // namespace qov::driver
