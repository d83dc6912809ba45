/*
 * Tests how frames described by an info.yml are read from a directory, and how a zip archive
 * replaces that directory. The tests write real files under a scratch directory and pass requests
 * through a helper that turns the callback interface into a blocking call. They then compare the
 * returned images with the warnings logged meanwhile, because a failed load shows up as missing
 * images plus a warning text and not as an exception.
 */
#include "core/driver/testdata/TestData.h"
#include "core/image/Image.h"
#include "core/log/Hub.h"
#include "core/simulator/tests/Signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

namespace qov::driver {
namespace {

namespace fs = std::filesystem;
using simulatortest::ScratchDirectory;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Continues the section mapping opened by "- files:", so its keys must stay at four spaces. The
// frame size is 4 × 2 × 1 = 8 bytes, which is why valid frame files in these tests hold eight
// characters.
const char* const sectionInfo = R"(
    info:
      size: {samples per line: 4, number of lines: 2, sample size: 1 bytes}
      type: B pre-scan
      compression: none
      sampling rate: 20 MHz
      delay samples: 0
)";

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a load starts.
    std::ofstream(path, std::ios::binary) << content;
}

/// Warnings logged while the capture lives.
class Warnings {
public:
    Warnings()
        : connection_(log::connect(
              log::Level::warn,
              [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  texts_.push_back(*text);
              })) {}
    std::vector<std::string> texts() {
        // Returns a copy made under the lock, so a test can inspect it while another thread is
        // still logging.
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    // Declared last so that it is constructed after the mutex and the vector its callback uses,
    // and destroyed before them.
    log::Connection connection_;
};

// Blocks until the callback has delivered its images. The request must call back exactly once:
// without a call this waits forever, and a second call would make the promise throw.
TestData::Images await(const std::function<void(TestData::Callback)>& request) {
    std::promise<TestData::Images> promise;
    request([&promise](const TestData::Images& images) { promise.set_value(images); });
    return promise.get_future().get();
}

// Builds a new TestData for the call, so a test can rewrite the files and load again without state
// from an earlier load. The object stays alive until the images have arrived.
TestData::Images loadOnce(const fs::path& directory) {
    TestData data(directory.string());
    return await([&](TestData::Callback done) { data.requestImages(std::move(done)); });
}

std::string bytesOf(const Image& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

class TestDataTest : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    // Initialised from scratch, so it must be declared after it. The directory itself is not
    // created here; writeFile makes it on demand, which lets a test start without one.
    fs::path dir = scratch.path / "testvector";
    Warnings warnings;

    // The files text needs its list items at six spaces. The extra text follows the section's
    // info: keys at four spaces extend that section, and an item at two spaces starts another one.
    void writeInfo(const std::string& files, const std::string& extra = "") {
        writeFile(dir / "info.yml", "sections:\n  - files:\n" + files + sectionInfo + extra);
    }
};

TEST_F(TestDataTest, LoadsTheFirstSectionWithItsStreams) {
    // Covers three ways to give a stream id: a number, no key, and a null (~); the last two end up
    // as stream 0. The name "{t0}.raw" is used literally, braces included. Stream 3 describes a
    // frame of only 2 bytes, yet 8 are still read for it.
    writeInfo(R"(
      - {filename: a.raw, hardware id: 7, timestamp: 1000, stream id: 3}
      - {filename: sub/b.raw, hardware id: 8, timestamp: 2000}
      - {filename: "{t0}.raw", hardware id: 9, timestamp: 3000, stream id: ~}
)",
              R"(
    streams:
      first stream id: 0
      other:
        - stream id: 3
          info:
            size: {samples per line: 2, number of lines: 1, sample size: 1 bytes}
            type: M pre-scan
            compression: none
            sampling rate: 20 MHz
            delay samples: 0
  - info: {size: {samples per line: 1, number of lines: 1, sample size: 1 bytes}, type: RF,
           compression: none, sampling rate: 20 MHz, delay samples: 0}
)");
    writeFile(dir / "a.raw", "ABCDEFGH-and-more");
    writeFile(dir / "sub" / "b.raw", "abcdefgh");
    writeFile(dir / "{t0}.raw", "01234567");

    const TestData::Images images = loadOnce(dir);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(bytesOf(*images[0]), "ABCDEFGH"); // only the section's frame size is read
    EXPECT_EQ(bytesOf(*images[1]), "abcdefgh");
    EXPECT_EQ(bytesOf(*images[2]), "01234567");
    EXPECT_EQ(images[0]->streamId(), 3u);
    EXPECT_EQ(images[1]->streamId(), 0u);
    EXPECT_EQ(images[2]->streamId(), 0u);
    EXPECT_EQ(images[0]->hardwareId(), 7u);
    EXPECT_EQ(images[1]->time(), 2000u);
    // Every file is read with the section's size, whatever its stream's description says.
    EXPECT_EQ(images[0]->info().type, DataType::mPreScan);
    EXPECT_EQ(images[1]->info().type, DataType::bPreScan);
    EXPECT_EQ(images[0]->infoMap(), images[2]->infoMap());
    EXPECT_THAT(warnings.texts(), IsEmpty());
}

TEST_F(TestDataTest, ALaterStreamEntryReplacesAnEarlierDescriptionOfItsId) {
    // Both "first stream id" and the entry below claim id 3. The entry wins, so the image is M
    // pre-scan instead of the section's B pre-scan, and the map holds one description instead of
    // two.
    writeInfo("      - {filename: a.raw, hardware id: 1, timestamp: 1, stream id: 3}\n", R"(
    streams:
      first stream id: 3
      other:
        - stream id: 3
          info: {size: {samples per line: 8, number of lines: 1, sample size: 1 bytes},
                 type: M pre-scan, compression: none, sampling rate: 20 MHz, delay samples: 0}
)");
    writeFile(dir / "a.raw", "12345678");
    const TestData::Images images = loadOnce(dir);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->info().type, DataType::mPreScan);
    EXPECT_EQ(images[0]->infoMap()->size(), 1u);

    // A files key without a value is a section without frames, not an error.
    writeFile(dir / "info.yml", "sections:\n  - files:\n" + std::string(sectionInfo));
    EXPECT_THAT(loadOnce(dir), IsEmpty());
    EXPECT_THAT(warnings.texts(), IsEmpty());
}

TEST_F(TestDataTest, NothingToLoadIsNoError) {
    EXPECT_THAT(loadOnce(dir), IsEmpty()); // no directory
    fs::create_directories(dir);
    EXPECT_THAT(loadOnce(dir), IsEmpty()); // no info.yml
    // An empty section list and, below, a mapping with no sections key are both accepted as
    // nothing to load.
    writeFile(dir / "info.yml", "sections: []\n");
    EXPECT_THAT(loadOnce(dir), IsEmpty());
    writeFile(dir / "info.yml", "{}\n");
    EXPECT_THAT(loadOnce(dir), IsEmpty());
    EXPECT_THAT(warnings.texts(), IsEmpty());
}

TEST_F(TestDataTest, AShortFileEndsTheLoadAndNamesItsPath) {
    writeInfo(R"(
      - {filename: a.raw, hardware id: 1, timestamp: 1}
      - {filename: b.raw, hardware id: 2, timestamp: 2}
      - {filename: c.raw, hardware id: 3, timestamp: 3}
)");
    writeFile(dir / "a.raw", "12345678");
    // Seven bytes where the section needs eight. The frame before it is kept, while c.raw is
    // complete but not returned because loading has already stopped.
    writeFile(dir / "b.raw", "1234567");
    writeFile(dir / "c.raw", "12345678");
    const TestData::Images images = loadOnce(dir);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->hardwareId(), 1u);
    EXPECT_THAT(warnings.texts(), ElementsAre("Failed to load test data: Failed to read file " +
                                              (dir / "b.raw").string()));
}

TEST_F(TestDataTest, FrameNamesStayInsideTheDirectory) {
    // Holds a full frame of eight bytes, so an empty result below cannot be blamed on a short
    // file.
    writeFile(scratch.path / "outside.raw", "12345678");
    fs::create_directories(dir);
    // The link leads back to the parent, so "up/outside.raw" has no ".." in it and still resolves
    // outside the directory.
    fs::create_symlink(scratch.path, dir / "up");
    for (const std::string& name :
         {(scratch.path / "outside.raw").string(), std::string("../outside.raw"),
          std::string("x/../../outside.raw"), std::string("up/outside.raw"),
          std::string("missing.raw")}) {
        // A capture per name keeps the expected list at one text; the fixture's own would grow
        // with each pass.
        Warnings local;
        writeInfo("      - {filename: '" + name + "', hardware id: 1, timestamp: 1}\n");
        EXPECT_THAT(loadOnce(dir), IsEmpty()) << name;
        // Refused names give the same message as the file that is merely missing. For the absolute
        // name, dir / name yields that name itself, so one expression fits all the cases.
        EXPECT_THAT(local.texts(), ElementsAre("Failed to load test data: Failed to open file " +
                                               (dir / name).string()));
    }
}

TEST_F(TestDataTest, DescriptionErrorsNameTheirPath) {
    const std::string file = "      - {filename: a.raw, hardware id: 1, timestamp: 1}\n";
    // Pairs a description with the expected error, whose node names run from the outermost
    // inwards. A later section without info fails the load even though the first is complete. The
    // last case asks for 8192 × 4096 × 4 = 134217728 bytes, twice the limit.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sections: []\nextra: 1\n", "Node 'extra': Unexpected node, valid tags are: 'sections'"},
        {"sections: 3\n", "Node 'sections': Expected sequence (using '-')"},
        {"sections:\n  - files: []\n", "Node 'sections': Node 'info': Missing node 'info'"},
        {"sections:\n  - files:\n      - {filename: a.raw, hardwareid: 1, timestamp: 1}\n" +
             std::string(sectionInfo),
         "Node 'sections': Node 'files': Node 'hardware id': Missing node 'hardware id'"},
        {"sections:\n  - files:\n      - {filename: a.raw, hardware id: 1, timestamp: "
         "'{t0}'}\n" +
             std::string(sectionInfo),
         "Node 'sections': Node 'files': Node 'timestamp': Equation '{t0}' cannot be added to a "
         "null list of equations."},
        {"sections:\n  - files:\n" + file + sectionInfo + "  - files: []\n",
         "Node 'sections': Node 'info': Missing node 'info'"},
        {"sections:\n  - files:\n" + file + sectionInfo + "    streams: {other: []}\n",
         "Node 'sections': Node 'streams': Node 'first stream id': Missing node 'first stream "
         "id'"},
        {"sections:\n  - files:\n" + file +
             "    info:\n      size: {samples per line: 8192, number of lines: 4096, sample "
             "size: 4 bytes}\n      type: B pre-scan\n      compression: none\n      sampling "
             "rate: "
             "20 MHz\n      delay samples: 0\n",
         "Frame size 134217728 bytes exceeds the limit of 67108864"},
    };
    // The frame file exists and is long enough for the small section, so those failures must come
    // from the description.
    writeFile(dir / "a.raw", "12345678");
    for (const auto& [yaml, error] : cases) {
        Warnings local;
        writeFile(dir / "info.yml", yaml);
        EXPECT_THAT(loadOnce(dir), IsEmpty()) << yaml;
        EXPECT_THAT(local.texts(), ElementsAre("Failed to load test data: " + error)) << yaml;
    }
}

/// Writes an archive with libzip directly, so that names the library would refuse can be made.
std::vector<std::uint8_t>
archiveOf(const fs::path& scratch,
          const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path path = scratch / "archive.zip";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the buffer owned by the caller. libzip reads it when the archive is
        // closed, so the entries must outlive zip_close.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Removed so that the archive does not count when a test lists what is left in the scratch
    // directory.
    fs::remove(path);
    return bytes;
}

TEST_F(TestDataTest, AnUpdateReplacesTheDirectoryOnlyWhenItUnpacks) {
    writeInfo("      - {filename: old.raw, hardware id: 1, timestamp: 1}\n");
    writeFile(dir / "old.raw", "oldoldol");
    TestData data(dir.string());
    // Runs successive updates on the same TestData, so each one starts from the directory its
    // predecessor left.
    const auto update = [&](std::vector<std::uint8_t> archive) {
        return await([&](TestData::Callback done) {
            data.updateImages(std::move(archive), std::move(done));
        });
    };
    const std::string info =
        "sections:\n  - files:\n      - {filename: f/new.raw, hardware id: 2, timestamp: 2}\n" +
        std::string(sectionInfo);

    // A corrupt archive and one with an entry outside the directory keep the old frames.
    std::vector<std::uint8_t> corrupt = archiveOf(scratch.path, {{"info.yml", info}});
    // A zip file keeps its central directory at the end, so cutting off the second half makes the
    // archive unreadable.
    corrupt.resize(corrupt.size() / 2);
    const std::vector<std::uint8_t> escaping =
        archiveOf(scratch.path, {{"info.yml", info}, {"../evil.raw", "evil"}});
    for (auto archive : {corrupt, escaping}) {
        const TestData::Images kept = update(archive);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(bytesOf(*kept[0]), "oldoldol");
        EXPECT_TRUE(fs::exists(dir / "old.raw"));
    }
    EXPECT_FALSE(fs::exists(scratch.path / "evil.raw"));
    const auto texts = warnings.texts();
    // One warning per rejected archive; reloading the old frames adds none.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_THAT(texts[0], ::testing::StartsWith("Failed to decompress images in directory: "));
    EXPECT_EQ(texts[1], "Failed to decompress images in directory: Refusing unsafe archive "
                        "entry name '../evil.raw'");

    const TestData::Images fresh =
        update(archiveOf(scratch.path, {{"info.yml", info}, {"f/new.raw", "newnewne"}}));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(bytesOf(*fresh[0]), "newnewne");
    EXPECT_FALSE(fs::exists(dir / "old.raw"));
    // An archive without info.yml still unpacks, so it replaces the directory and gives no frames,
    // and the warning count stays at two.
    EXPECT_THAT(update(archiveOf(scratch.path, {{"other.txt", "x"}})), IsEmpty());
    EXPECT_EQ(warnings.texts().size(), 2u);
    // A default-constructed iterator marks the end, so the distance counts entries: just the data
    // directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path), fs::directory_iterator()), 1)
        << "no staging folder is left behind";
}

TEST_F(TestDataTest, AnUpdateAppliesWhateverWayTheDirectoryIsWritten) {
    const std::string info =
        "sections:\n  - files:\n      - {filename: new.raw, hardware id: 2, timestamp: 2}\n" +
        std::string(sectionInfo);
    // A path ending in a slash is its own parent_path(), so a staging folder placed in that parent
    // would land inside the directory being replaced.
    for (const std::string& written : {dir.string() + "/", dir.string() + "//", dir.string()}) {
        // Starts each spelling with no directory, so the update has to create it.
        fs::remove_all(dir);
        TestData data(written);
        const TestData::Images fresh = await([&](TestData::Callback done) {
            data.updateImages(
                archiveOf(scratch.path, {{"info.yml", info}, {"new.raw", "newnewne"}}),
                std::move(done));
        });
        ASSERT_EQ(fresh.size(), 1u) << written;
        EXPECT_EQ(bytesOf(*fresh[0]), "newnewne") << written;
        // The two entries are info.yml and new.raw.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
            << written << ": only the archive's files, no staging folder inside";
    }
    EXPECT_THAT(warnings.texts(), IsEmpty());
}

} // namespace
} // namespace qov::driver
