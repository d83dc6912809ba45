/*
 * Turns frames in memory into a test data folder and packs that folder into a zip. The relative
 * names returned by the writing step are the list the zipping step takes, so the files must still
 * be in the folder when it runs.
 */
#include "tools/phantom/TestVector.h"

#include "core/meta/Codec.h"
#include "core/zip/Archive.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qov::phantom {

namespace {

/// Frames are 50 ms apart, stamped in nanoseconds.
constexpr std::uint64_t framePeriod = 50'000'000;

void writeFile(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out) {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

} // namespace

// Takes `info` by value because the compression is changed for the description only. Files already
// in the folder under other names are left there.
std::vector<std::string> writeTestData(const std::string& folder, ImageInfo info,
                                       std::uint32_t streamId,
                                       const std::vector<std::vector<std::uint8_t>>& frames) {
    const std::filesystem::path root(folder);
    std::filesystem::create_directories(root / "frames");
    // The files hold the samples themselves.
    info.compression = CompressionType::none;

    YAML::Node files(YAML::NodeType::Sequence);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        char name[32];
        // Index 7 becomes "frames/007.raw". Even a 20-digit index fits: 7 + 20 + 4 characters and
        // the terminator make 32.
        std::snprintf(name, sizeof name, "frames/%03zu.raw", i);
        writeFile(root / name, reinterpret_cast<const char*>(frames[i].data()), frames[i].size());
        YAML::Node file;
        file["filename"] = name;
        file["hardware id"] = streamId;
        // Frame 3 is stamped 150,000,000, that is 150 ms after the first.
        file["timestamp"] = static_cast<std::uint64_t>(i) * framePeriod;
        files.push_back(file);
        names.emplace_back(name);
    }
    YAML::Node description;
    meta::encodeRecord(description, info, nullptr);
    YAML::Node section;
    section["files"] = files;
    section["info"] = description;
    YAML::Node document;
    document["sections"].push_back(section);

    YAML::Emitter emitter;
    emitter << document;
    writeFile(root / "info.yml", emitter.c_str(), emitter.size());
    names.insert(names.begin(), "info.yml");
    return names;
}

void zipTestData(const std::string& folder, const std::vector<std::string>& names,
                 const std::string& archive) {
    zip::compress(names, folder, archive, nullptr);
}

} // namespace qov::phantom
