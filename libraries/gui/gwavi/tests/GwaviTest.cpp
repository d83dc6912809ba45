/*
 * Checks the AVI writer by round trip: a file is opened in a temporary directory, filled with
 * generated frames or samples, closed, then parsed again by readAvi and compared field by field.
 * Closing has to come before reading, because the index and the final header values reach the file
 * only then. Refusals and warnings are checked through the return value and the exact text on
 * standard error. Each CaptureStderr is paired with a GetCapturedStderr before the next capture
 * starts, since googletest allows one capture at a time. Tests that provoke a failure usually go
 * on to close the file and parse it, so they also show that the writer stayed usable.
 */
#include "gui/gwavi/Gwavi.h"

#include "RiffReader.h"
#include "core/testsupport/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace qov::gwavi {
namespace {

using qov::test::FileSizeLimit;
using test::AviFile;
using test::readAvi;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Fills the buffer with seed, seed + 1 and so on, wrapping from 255 to 0. A different seed gives a
// different first byte, which lets a test tell whose data ended up in a chunk.
std::vector<unsigned char> frameOf(std::size_t len, unsigned char seed = 1) {
    std::vector<unsigned char> v(len);
    std::iota(v.begin(), v.end(), seed);
    return v;
}

// googletest builds a new fixture for each test, so each has its own directory and the fixed name
// out.avi cannot clash between tests. The directory goes away with the fixture, so files must be
// read back inside the test body.
class Gwavi : public ::testing::Test {
protected:
    std::string path(const char* name = "out.avi") const {
        return dir_.filePath(name).toStdString();
    }
    gwavi_writer_ptr open(const gwavi_audio_params* audio = nullptr) const {
        return gwavi_open(path().c_str(), 320, 240, "MJPG", 25, audio);
    }
    int add(gwavi_writer* w, const std::vector<unsigned char>& data) const {
        return gwavi_add_frame(w, data.data(), data.size());
    }

private:
    QTemporaryDir dir_;
};

/// The index and the "movi" list describe the same chunks.
void expectIndexMatchesChunks(const AviFile& f) {
    // A failed ASSERT leaves only this helper, not the test that called it. It guards the loop,
    // which indexes both lists by the same position.
    ASSERT_EQ(f.index.size(), f.chunks.size());
    // Index offsets count from the "movi" code, which follows the 4-byte list size. With the size
    // at 216 the base is 220, so the first chunk, at 224, has offset 4.
    const std::size_t movi = f.moviSizeAt + 4;
    for (std::size_t i = 0; i < f.chunks.size(); ++i) {
        EXPECT_EQ(f.index[i].id, f.chunks[i].id) << i;
        // 16 is the AVI key frame flag; it is expected on audio entries as well as video ones.
        EXPECT_EQ(f.index[i].flags, 16u) << i;
        EXPECT_EQ(movi + f.index[i].offset, f.chunks[i].at) << i;
        EXPECT_EQ(f.index[i].size, f.chunks[i].size) << i;
    }
}

TEST_F(Gwavi, OneFrameFileHasItsHeadersChunkAndIndex) {
    auto w = open();
    ASSERT_TRUE(w);
    const auto frame = frameOf(1000);
    ASSERT_EQ(add(w.get(), frame), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    // A RIFF size leaves out the 8 bytes that hold the "RIFF" code and the size itself.
    EXPECT_EQ(f.riffSize, f.bytes.size() - 8);
    EXPECT_EQ(f.hdrlAt, 12u);
    EXPECT_EQ(f.moviSizeAt, 216u);
    ASSERT_EQ(f.chunks.size(), 1u);
    EXPECT_EQ(f.chunks[0].id, "00dc");
    EXPECT_EQ(f.chunks[0].at, 224u);
    EXPECT_EQ(f.chunks[0].size, 1000u);
    // The data starts 8 bytes after the chunk, past its code and size: 224 + 8 = 232.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), f.bytes.begin() + 232));
    ASSERT_EQ(f.index.size(), 1u);
    EXPECT_EQ(f.index[0].id, "00dc");
    EXPECT_EQ(f.index[0].flags, 16u);
    EXPECT_EQ(f.index[0].offset, 4u);
    EXPECT_EQ(f.index[0].size, 1000u);

    // The expected buffer size is one uncompressed 24-bit picture, 230400 bytes here, whatever the
    // length of the compressed frames.
    const std::uint32_t bytes = 320 * 240 * 3;
    // The first value is microseconds per frame, 1000000 / 25 = 40000. Position 4 is the number of
    // video frames and position 6 the number of streams; later tests read them by these positions.
    EXPECT_EQ(f.mainHeader, (std::vector<std::uint32_t>{40000, bytes, 0, 16, 1, 0, 1, bytes, 320,
                                                        240, 0, 0, 0, 0}));
    ASSERT_EQ(f.streams.size(), 1u);
    const std::size_t strh = f.streams[0].header.data();
    EXPECT_EQ(f.streams[0].header.size, 56u);
    EXPECT_EQ(f.code(strh), "vids");
    EXPECT_EQ(f.code(strh + 4), "MJPG");
    // flags, priority, initial frames, scale, rate, start, length, buffer, quality, sample
    // size, then the frame rectangle.
    const std::vector<std::uint32_t> expected{0, 0, 0, 1, 25, 0, 1, bytes, 0, 0, 0, 0};
    // Field 0 comes after the two codes, so the twelve values fill the header: 4 + 4 + 12 * 4 = 56
    // bytes. Later tests use field 4 for the rate, 6 for the length and 7 for the buffer size.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.streamField(0, i), expected[i]) << i;
    }
    const std::size_t strf = f.streams[0].format.data();
    EXPECT_EQ(f.streams[0].format.size, 40u);
    EXPECT_EQ(f.u32(strf), 40u);
    EXPECT_EQ(f.u32(strf + 4), 320u);
    EXPECT_EQ(f.u32(strf + 8), 240u);
    EXPECT_EQ(f.u16(strf + 12), 1u);
    EXPECT_EQ(f.u16(strf + 14), 24u);
    EXPECT_EQ(f.code(strf + 16), "MJPG");
    EXPECT_EQ(f.u32(strf + 20), bytes);
}

TEST_F(Gwavi, ChunksArePaddedToFourBytes) {
    auto w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(add(w.get(), frameOf(1001, 7)), 0);
    ASSERT_EQ(add(w.get(), frameOf(300)), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    ASSERT_EQ(f.chunks.size(), 2u);
    // The stored size includes the padding: 1001 is rounded up to 1004, and the index repeats that
    // figure. A reader therefore sees three extra zero bytes and cannot recover the original
    // length.
    EXPECT_EQ(f.chunks[0].size, 1004u);
    for (std::size_t i = 1001; i < 1004; ++i) {
        EXPECT_EQ(f.bytes[f.chunks[0].data() + i], 0) << i;
    }
    // The second chunk lies past the "movi" code, the first chunk's padded data and its 8-byte
    // header, so its offset is 1016.
    EXPECT_EQ(f.index[1].offset, 4u + 1004u + 8u);
    EXPECT_EQ(f.chunks[1].size, 300u);
    expectIndexMatchesChunks(f);
}

TEST_F(Gwavi, ManyFramesAreAllIndexed) {
    auto w = open();
    ASSERT_TRUE(w);
    for (std::size_t i = 0; i < 2000; ++i) {
        // Lengths run from 256 to 260, mixing padded and unpadded chunks so that an offset error
        // would add up along the index. None is below 256, which would print a warning for each
        // such frame.
        ASSERT_EQ(add(w.get(), frameOf(256 + i % 5)), 0) << i;
    }
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    EXPECT_EQ(f.chunks.size(), 2000u);
    expectIndexMatchesChunks(f);
    EXPECT_EQ(f.mainHeader[4], 2000u);
    EXPECT_EQ(f.streamField(0, 6), 2000u);
}

TEST_F(Gwavi, FrameRateZeroCreatesNoFile) {
    EXPECT_FALSE(gwavi_open(path().c_str(), 320, 240, "MJPG", 0, nullptr));
    // The rate is rejected before the path is opened, so not even an empty file is left.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
}

TEST_F(Gwavi, UnlistedCodesWarnAndAreStillWritten) {
    struct Case {
        const char* code;
        int listed;
    };
    // "LCAS" only exists where two listed codes run together.
    for (const Case c :
         {Case{"MJPG", 0}, Case{"XVID", 0}, Case{"LCAS", 0}, Case{"AB D", 1}, Case{"QQQQ", 1}}) {
        EXPECT_EQ(fourcc_not_listed(c.code), c.listed) << c.code;
        CaptureStderr();
        // Each pass reuses the same path, relying on open to truncate what the previous pass
        // wrote.
        auto w = gwavi_open(path().c_str(), 16, 16, c.code, 25, nullptr);
        const std::string err = GetCapturedStderr();
        ASSERT_TRUE(w) << c.code;
        EXPECT_EQ(err, c.listed == 0 ? std::string()
                                     : std::string("WARNING: given fourcc does not seem to be "
                                                   "valid: ") +
                                           c.code + "\n");
        ASSERT_EQ(gwavi_close(std::move(w)), 0);
        const AviFile f = readAvi(path());
        EXPECT_EQ(f.code(f.streams[0].header.data() + 4), c.code);
        EXPECT_EQ(f.code(f.streams[0].format.data() + 16), c.code);
        // A file closed without any frames still parses, with an empty chunk list.
        EXPECT_TRUE(f.chunks.empty());
    }
    CaptureStderr();
    EXPECT_EQ(fourcc_not_listed(nullptr), -1);
    EXPECT_FALSE(gwavi_open(path().c_str(), 16, 16, nullptr, 25, nullptr));
    // This message ends without a newline, so the direct call and the one made through gwavi_open
    // run together.
    EXPECT_EQ(GetCapturedStderr(), "fourcc cannot be NULLfourcc cannot be NULL");
}

TEST_F(Gwavi, SmallFramesWarnButAreWritten) {
    auto w = open();
    ASSERT_TRUE(w);
    // The warning threshold lies between 255 and 256 bytes; a warning does not change the result
    // of 0.
    CaptureStderr();
    EXPECT_EQ(add(w.get(), frameOf(255)), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "WARNING: specified buffer len seems rather small: 255. Are you sure about this?\n");
    CaptureStderr();
    EXPECT_EQ(add(w.get(), frameOf(256)), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_EQ(gwavi_close(std::move(w)), 0);
    EXPECT_EQ(readAvi(path()).chunks.size(), 2u);
}

TEST_F(Gwavi, AudioStreamHasItsFormatAndChunks) {
    const gwavi_audio_params params{2, 16, 44100};
    auto w = open(&params);
    ASSERT_TRUE(w);
    const auto samples = frameOf(10);
    ASSERT_EQ(gwavi_add_audio(w.get(), samples.data(), samples.size()), 0);
    ASSERT_EQ(add(w.get(), frameOf(300)), 0);
    ASSERT_EQ(gwavi_add_audio(w.get(), samples.data(), samples.size()), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    EXPECT_EQ(f.mainHeader[6], 2u);
    EXPECT_EQ(f.mainHeader[4], 1u);
    ASSERT_EQ(f.streams.size(), 2u);
    const std::size_t strh = f.streams[1].header.data();
    EXPECT_EQ(f.code(strh), "auds");
    // The explicit length is needed because the code holds zero bytes, which would otherwise end
    // the string after its first character.
    EXPECT_EQ(f.code(strh + 4), std::string("\x01\0\0\0", 4));
    // The derived values are 24 for the length, the two 10-byte chunks padded to 12 each; 4 bytes
    // per sample frame, 2 channels of 16 bits; and 44100 * 4 = 176400 bytes per second as the
    // buffer size.
    const std::vector<std::uint32_t> expected{0, 0, 0, 1, 44100, 0, 24, 176400, 0, 4};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.streamField(1, i), expected[i]) << i;
    }
    const std::size_t strf = f.streams[1].format.data();
    EXPECT_EQ(f.streams[1].format.size, 18u);
    EXPECT_EQ(f.u16(strf), 1u);
    EXPECT_EQ(f.u16(strf + 2), 2u);
    EXPECT_EQ(f.u32(strf + 4), 44100u);
    EXPECT_EQ(f.u32(strf + 8), 176400u);
    EXPECT_EQ(f.u16(strf + 12), 4u);
    EXPECT_EQ(f.u16(strf + 14), 16u);
    EXPECT_EQ(f.u16(strf + 16), 0u);

    ASSERT_EQ(f.chunks.size(), 3u);
    EXPECT_EQ(f.chunks[0].id, "01wb");
    EXPECT_EQ(f.chunks[0].size, 12u);
    EXPECT_EQ(f.chunks[1].id, "00dc");
    EXPECT_EQ(f.chunks[2].id, "01wb");
    expectIndexMatchesChunks(f);
    // Audio chunks share the index with video but do not count towards the video stream's length
    // or the main header's frame total.
    EXPECT_EQ(f.streamField(0, 6), 1u);
}

TEST_F(Gwavi, ChangesReachTheFileAtClose) {
    auto w = open();
    ASSERT_TRUE(w);
    // The changes are made after open has already written headers for 25 fps, MJPG and 320x240, so
    // the values read back show that close rewrites them.
    ASSERT_EQ(gwavi_change_fps(w.get(), 30), 0);
    ASSERT_EQ(gwavi_change_codec(w.get(), "XVID"), 0);
    ASSERT_EQ(gwavi_change_size(w.get(), 640, 480), 0);
    ASSERT_EQ(add(w.get(), frameOf(400)), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    const std::uint32_t bytes = 640 * 480 * 3;
    // 1000000 / 30 is cut down to 33333 by integer division.
    EXPECT_EQ(f.mainHeader, (std::vector<std::uint32_t>{33333, bytes, 0, 16, 1, 0, 1, bytes, 640,
                                                        480, 0, 0, 0, 0}));
    EXPECT_EQ(f.code(f.streams[0].header.data() + 4), "XVID");
    EXPECT_EQ(f.streamField(0, 4), 30u);
    EXPECT_EQ(f.streamField(0, 7), bytes);
    const std::size_t strf = f.streams[0].format.data();
    EXPECT_EQ(f.u32(strf + 4), 640u);
    EXPECT_EQ(f.u32(strf + 8), 480u);
    EXPECT_EQ(f.code(strf + 16), "XVID");
    EXPECT_EQ(f.u32(strf + 20), bytes);
}

TEST_F(Gwavi, ChangingTheRateToZeroDividesNothing) {
    auto w = open();
    ASSERT_TRUE(w);
    // Open refuses a rate of 0 but this call accepts it; the frame duration is then stored as 0
    // instead of being computed.
    ASSERT_EQ(gwavi_change_fps(w.get(), 0), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);
    const AviFile f = readAvi(path());
    EXPECT_EQ(f.mainHeader[0], 0u);
    EXPECT_EQ(f.streamField(0, 4), 0u);
}

TEST_F(Gwavi, MissingArgumentsFail) {
    const auto data = frameOf(300);
    auto w = open();
    ASSERT_TRUE(w);
    CaptureStderr();
    EXPECT_EQ(gwavi_add_frame(nullptr, data.data(), data.size()), -1);
    EXPECT_EQ(gwavi_add_audio(w.get(), nullptr, 4), -1);
    EXPECT_EQ(gwavi_close(nullptr), -1);
    EXPECT_EQ(gwavi_change_fps(nullptr, 25), -1);
    EXPECT_EQ(GetCapturedStderr(), "gwavi and/or buffer argument cannot be NULL"
                                   "gwavi and/or buffer argument cannot be NULL"
                                   "gwavi argument cannot be NULL"
                                   "gwavi argument cannot be NULL");
    ASSERT_EQ(gwavi_close(std::move(w)), 0);
    EXPECT_TRUE(readAvi(path()).chunks.empty());
}

TEST_F(Gwavi, ChunksThatCannotFitAreRefusedBeforeWriting) {
    auto w = open();
    ASSERT_TRUE(w);
    const auto first = frameOf(1000);
    ASSERT_EQ(add(w.get(), first), 0);
    // The refusals come before the data is read: the lengths are never backed by a buffer.
    struct Case {
        bool audio;
        std::size_t len;
        const char* message;
    };
    // The first length is 256 bytes short of 4 GiB, so the headers and the frame already written
    // push it over. The second would become 0 if cut to 32 bits. The third, 2 GiB, would fit in
    // the file but is refused with the index message although the index holds one entry.
    for (const Case c : {
             Case{false, 0xFFFFFF00u, "gwavi_add_frame: file would exceed 4 GiB\n"},
             Case{true, std::size_t{1} << 33, "gwavi_add_audio: file would exceed 4 GiB\n"},
             Case{false, 0x80000000u, "gwavi_add_frame: index is full\n"},
         }) {
        CaptureStderr();
        const int result = c.audio ? gwavi_add_audio(w.get(), first.data(), c.len)
                                   : gwavi_add_frame(w.get(), first.data(), c.len);
        EXPECT_EQ(result, -1) << c.len;
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }
    // A successful add after the refusals, with matching offsets below, shows that they moved
    // neither the write position nor the index.
    ASSERT_EQ(add(w.get(), frameOf(500)), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    ASSERT_EQ(f.chunks.size(), 2u);
    expectIndexMatchesChunks(f);
    EXPECT_EQ(f.mainHeader[4], 2u);
}

TEST_F(Gwavi, AnIndexThatCannotGrowRefusesTheChunk) {
    auto w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(gwavi_limit_index(w.get(), 1024), 0);
    std::size_t added = 0;
    CaptureStderr();
    // The bound of 2000 ends the loop even if the limit has no effect. Frames of 256 bytes print
    // no size warning, so the captured text is the single refusal.
    while (added < 2000 && add(w.get(), frameOf(256, static_cast<unsigned char>(added))) == 0) {
        ++added;
    }
    EXPECT_EQ(GetCapturedStderr(), "gwavi_add_frame: index is full\n");
    // Only a range is checked, so the test does not depend on the steps in which the index grows:
    // the limit is 1024 entries, and the refusal may come somewhat earlier.
    EXPECT_GT(added, 1000u);
    EXPECT_LE(added, 1024u);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    // The refused frame left nothing behind: the file holds the frames before it.
    const AviFile f = readAvi(path());
    EXPECT_EQ(f.chunks.size(), added);
    expectIndexMatchesChunks(f);
    EXPECT_EQ(f.mainHeader[4], added);
}

TEST_F(Gwavi, FailedAddLeavesTheFramesBeforeIt) {
    auto w = open();
    ASSERT_TRUE(w);
    const auto first = frameOf(1000);
    ASSERT_EQ(add(w.get(), first), 0);
    {
        // The limit of 65536 bytes lets the first frame stand and makes the 200000-byte one fail
        // during the write itself, not in the checks before it. The inner block ends the limit
        // before the next add and the close, which must succeed.
        const FileSizeLimit limit(64 * 1024);
        CaptureStderr();
        EXPECT_EQ(add(w.get(), frameOf(200000)), -1);
        EXPECT_EQ(GetCapturedStderr(), "gwavi_add_frame: fwrite() failed\n");
    }
    ASSERT_EQ(add(w.get(), frameOf(600, 3)), 0);
    ASSERT_EQ(gwavi_close(std::move(w)), 0);

    const AviFile f = readAvi(path());
    ASSERT_EQ(f.chunks.size(), 2u);
    EXPECT_EQ(f.chunks[0].size, 1000u);
    EXPECT_EQ(f.chunks[1].size, 600u);
    // The failed frame began with 1 and this one begins with 3, so the value shows that the new
    // chunk replaced whatever part of the failed one had been written.
    EXPECT_EQ(f.bytes[f.chunks[1].data()], 3);
    expectIndexMatchesChunks(f);
    EXPECT_EQ(f.mainHeader[4], 2u);
    EXPECT_EQ(f.streamField(0, 6), 2u);
}

TEST_F(Gwavi, UnwritableFileGivesNoWriter) {
    CaptureStderr();
    EXPECT_FALSE(gwavi_open(path("missing/out.avi").c_str(), 16, 16, "MJPG", 25, nullptr));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(GetCapturedStderr().rfind("gwavi_open: failed to open file for writing: ", 0), 0u);
    CaptureStderr();
    EXPECT_FALSE(gwavi_open(nullptr, 16, 16, "MJPG", 25, nullptr));
    EXPECT_EQ(GetCapturedStderr().rfind("gwavi_open: failed to open file for writing: ", 0), 0u);
}

} // namespace
} // namespace qov::gwavi
