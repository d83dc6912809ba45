/*
 * Tests the audio player against a fake sink that records each block written to it. The fixture
 * sends a stream description at once, so every test using it begins with one started sink. Tests
 * then feed image lists and cine positions through the slots, and compare the recorded blocks and
 * the player's state. Short gaps between images let the real timer run to its end, while a gap of
 * an hour keeps it pending for inspection. The final test uses the system's own output instead of
 * the fakes.
 */
#include "gui/spectralaudio/SpectralAudio.h"

#include "core/image/FrameTag.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/audio/AudioDevice.h"
#include "gui/spectralaudio/SpectralAudioPlayer.h"

#include <QIODevice>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

constexpr std::uint64_t ms = 1000000;
// As a gap between images, long enough that the timer stays pending for the whole test.
constexpr std::uint64_t hour = 3600000 * ms;

/// What the fake sinks saw: every block written, in order, and how many sinks were made,
/// started and are still alive.
struct SinkLog {
    std::vector<QByteArray> blocks;
    std::vector<QAudioFormat> made;
    int starts = 0;
    int alive = 0;
    /// Bytes a write accepts; all when negative.
    qint64 accepts = -1;
};

// Stands in for the output's device. It must be open for writing, or QIODevice::write() would fail
// before reaching writeData().
class RecordingDevice : public QIODevice {
public:
    explicit RecordingDevice(SinkLog& log) : log_(log) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // With accepts at 4, a block of 8 bytes is recorded as its first 4 and reported as 4
        // written, which the player sees as a short write.
        const qint64 taken = log_.accepts < 0 ? size : std::min(size, log_.accepts);
        log_.blocks.emplace_back(data, static_cast<int>(taken));
        return taken;
    }

private:
    SinkLog& log_;
};

// Begins in the stopped state, as the player only starts a sink it finds stopped. The alive count
// falls in the destructor, which shows whether a replaced sink is really gone.
class FakeSink : public AudioSink {
public:
    FakeSink(SinkLog& log, QAudioFormat format) : log_(log), format_(std::move(format)) {
        ++log_.alive;
        log_.made.push_back(format_);
    }
    ~FakeSink() override { --log_.alive; }

    QAudioFormat format() const override { return format_; }
    QAudio::State state() const override { return state_; }
    QIODevice* start() override {
        ++log_.starts;
        state_ = QAudio::ActiveState;
        // Each start destroys the previous device, so a player that kept the old pointer would
        // write to a dead object.
        device_ = std::make_unique<RecordingDevice>(log_);
        return device_.get();
    }
    // Changes only the reported state; the device stays until the next start or the sink's end.
    void stop() { state_ = QAudio::StoppedState; }

private:
    SinkLog& log_;
    QAudioFormat format_;
    QAudio::State state_ = QAudio::StoppedState;
    std::unique_ptr<RecordingDevice> device_;
};

// Its answer decides only whether the player warns; the tests switch it through the public flag.
class FakeDevice : public process::IAudioDevice {
public:
    bool supported = true;
    bool isFormatSupported(const QAudioFormat&) const override { return supported; }
    QAudioFormat nearestFormat(const QAudioFormat& format) const override { return format; }
};

// Describes stream 7, the same id the test images carry, so their lookup succeeds. Without a rate
// the entry exists but has no audio.
std::shared_ptr<const InfoMap> spectrumMap(boost::optional<double> audioRate) {
    ImageInfo info;
    info.type = DataType::pwSpectrum;
    if (audioRate) {
        info.audio = AudioInfo{2, 16, *audioRate};
    }
    return std::make_shared<const InfoMap>(InfoMap{{7, info}});
}

class SpectralAudioTest : public ::testing::Test {
protected:
    SpectralAudioTest()
        : device(std::make_shared<FakeDevice>()),
          audio(nullptr, device, [this](const QAudioFormat& format) {
              // The sink passes to the player; the raw pointer kept in last is valid only until
              // the player replaces that sink.
              auto sink = std::make_unique<FakeSink>(log, format);
              last = sink.get();
              return sink;
          }) {
        audio.newSpectrumInfo(ProbeWrapper(withAudio, nullptr));
    }

    /// An image of the spectrum stream at `time` whose audio block is `sample` repeated.
    Image image(std::uint64_t time, std::int16_t sample,
                const std::shared_ptr<const InfoMap>& map = nullptr) const {
        auto tag = std::make_shared<FrameTag>();
        tag->streamId = 7;
        tag->timestamp = time;
        // Four 16-bit samples make a block of 8 bytes: sample 1 gives 1, -1, 1, 0x0102. bytesOf()
        // has to build the same layout for the comparisons to hold.
        tag->audio = {sample, static_cast<std::int16_t>(-sample), sample, 0x0102};
        return Image(nullptr, tag, 0, map ? map : withAudio);
    }
    static QByteArray bytesOf(std::int16_t sample) {
        const std::int16_t s[] = {sample, static_cast<std::int16_t>(-sample), sample, 0x0102};
        return QByteArray(reinterpret_cast<const char*>(s), sizeof s);
    }
    static ImageWrapper list(std::vector<Image> images) {
        return ImageWrapper(std::make_shared<const std::vector<Image>>(std::move(images)));
    }
    std::vector<QByteArray> blocks(std::initializer_list<std::int16_t> samples) const {
        std::vector<QByteArray> out;
        for (const auto s : samples) {
            out.push_back(bytesOf(s));
        }
        return out;
    }
    // Only sets the two conditions for paced playback. Nothing is written until newFrame() gives a
    // position.
    void playFrozen() {
        audio.setFrozen(true);
        cine::PlaybackWrapper playing;
        playing.playing = true;
        audio.setPlayback(playing);
    }

    const std::shared_ptr<const InfoMap> withAudio = spectrumMap(44100.5);
    SinkLog log;
    FakeSink* last = nullptr;
    std::shared_ptr<FakeDevice> device;
    // Declared last so that it is built after, and destroyed before, the log its sinks write to,
    // including the count their destructors lower.
    SpectralAudio audio;
};

TEST_F(SpectralAudioTest, OneOutputPerFormatRestartedWhenStopped) {
    ASSERT_EQ(log.made.size(), 1u);
    // The rate of 44100.5 is rounded to a whole number for the format.
    EXPECT_EQ(log.made[0].sampleRate(), 44101);
    EXPECT_EQ(log.made[0].channelCount(), 2);
    EXPECT_EQ(log.made[0].sampleSize(), 16);
    EXPECT_EQ(log.starts, 1);

    // The same format keeps the output; descriptions without spectrum audio change nothing.
    audio.newSpectrumInfo(ProbeWrapper(spectrumMap(44100.5), nullptr));
    audio.newSpectrumInfo(ProbeWrapper(spectrumMap(boost::none), nullptr));
    audio.newSpectrumInfo(ProbeWrapper(std::make_shared<const InfoMap>(), nullptr));
    audio.newSpectrumInfo(ProbeWrapper());
    EXPECT_EQ(log.made.size(), 1u);
    EXPECT_EQ(log.starts, 1);

    // A stopped sink of the same format is started again, not replaced: one made, two starts.
    last->stop();
    audio.newSpectrumInfo(ProbeWrapper(withAudio, nullptr));
    EXPECT_EQ(log.made.size(), 1u);
    EXPECT_EQ(log.starts, 2);

    // Another format replaces the output, even one the device does not support.
    device->supported = false;
    test::LogRecords warnings(log::Level::warn);
    audio.newSpectrumInfo(ProbeWrapper(spectrumMap(8000.0), nullptr));
    EXPECT_EQ(log.made.size(), 2u);
    // Two sinks were made but one is alive, so the old one was destroyed.
    EXPECT_EQ(log.alive, 1);
    EXPECT_EQ(log.starts, 3);
    EXPECT_EQ(warnings.texts(),
              (std::vector<std::string>{"Audio format with a sample size of 16, a sampling rate "
                                        "of 8000, and 2 channels isn't supported. "}));
}

TEST_F(SpectralAudioTest, LiveBlocksAreWrittenOnceInOrderAndUnchanged) {
    audio.newSpectrum(list({image(10 * ms, 1), image(20 * ms, 2)}));
    // The list repeats 10 and 20 ms. As 20 was played last, only the block at 30 is new.
    audio.newSpectrum(list({image(10 * ms, 1), image(20 * ms, 2), image(30 * ms, 3)}));
    EXPECT_EQ(log.blocks, blocks({1, 2, 3}));

    // An empty list forgets what was played: the next list plays from its first image.
    audio.newSpectrum(list({}));
    audio.newSpectrum(list({image(10 * ms, 4)}));
    EXPECT_EQ(log.blocks, blocks({1, 2, 3, 4}));

    // An image of a stream without audio writes nothing but counts as played.
    audio.newSpectrum(list({image(10 * ms, 4), image(40 * ms, 5, spectrumMap(boost::none))}));
    audio.newSpectrum(list({image(10 * ms, 4), image(40 * ms, 6)}));
    EXPECT_EQ(log.blocks, blocks({1, 2, 3, 4}));
    // The silent image moved the time to 40 ms, which is why the later list, with audio at 40,
    // wrote nothing.
    EXPECT_EQ(audio.player().lastPlayedTime, static_cast<std::int64_t>(40 * ms));
}

TEST_F(SpectralAudioTest, AShortWriteIsLoggedAndTheRestDropped) {
    // Half of the 8-byte block is taken; the player makes a single attempt, so one record of 4
    // bytes is expected.
    log.accepts = 4;
    test::LogRecords errors;
    audio.newSpectrum(list({image(10 * ms, 1)}));
    EXPECT_EQ(log.blocks, std::vector<QByteArray>{bytesOf(1).left(4)});
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"Only able to write 4 of 8 bytes to audio driver"});
}

TEST_F(SpectralAudioTest, FrozenIsSilentAndStopsPacedPlayback) {
    audio.setFrozen(true);
    // The frozen player stores this list without writing it, and the run below plays from it.
    audio.newSpectrum(list({image(10 * ms, 1), image(20 * ms, 2)}));
    EXPECT_TRUE(log.blocks.empty());

    playFrozen();
    audio.newFrame(5 * ms, 0);
    EXPECT_EQ(log.blocks, blocks({1}));
    // Sent before the block due 10 ms later could play. A new list while frozen ends the run, even
    // with the same images.
    audio.newSpectrum(list({image(10 * ms, 1), image(20 * ms, 2)}));
    EXPECT_FALSE(audio.player().timer.isActive());
    EXPECT_FALSE(audio.player().lastPlayedTime);
}

TEST_F(SpectralAudioTest, PlaybackIsPacedFromTheAnchor) {
    playFrozen();
    audio.newSpectrum(list({image(1000 * ms, 1), image(1000 * ms + hour, 2)}));
    audio.newFrame(990 * ms, 0);
    EXPECT_EQ(log.blocks, blocks({1}));
    // The next block is due an hour after the first, measured from when the first played.
    ASSERT_TRUE(audio.player().timer.isActive());
    // The interval is the hour less the time since the first block; the lower bound leaves a
    // second for that.
    EXPECT_GT(audio.player().timer.interval(), 3599000);
    EXPECT_LE(audio.player().timer.interval(), 3600000);
    EXPECT_EQ(audio.player().anchorTime, static_cast<std::int64_t>(1000 * ms));

    // Playback without freezing, or not playing, writes nothing.
    audio.setFrozen(false);
    // Unfreezing has already ended the run, and a position is ignored while unfrozen.
    audio.newFrame(990 * ms, 0);
    EXPECT_EQ(log.blocks.size(), 1u);
    EXPECT_FALSE(audio.player().timer.isActive());
}

TEST_F(SpectralAudioTest, PlaybackRunsToTheLastImageAndAJumpBackRestarts) {
    playFrozen();
    audio.newSpectrum(list({image(1000 * ms, 1), image(1010 * ms, 2), image(1020 * ms, 3)}));
    // One position is enough: the timer carries the run through the images 10 ms apart.
    audio.newFrame(990 * ms, 0);
    ASSERT_TRUE(test::processUntil([&] { return log.blocks.size() == 3; }));
    EXPECT_EQ(log.blocks, blocks({1, 2, 3}));
    // The last image ends the run.
    EXPECT_FALSE(audio.player().timer.isActive());
    EXPECT_FALSE(audio.player().anchorTime);

    audio.newSpectrum(list({image(1000 * ms, 1), image(1010 * ms, 2), image(1000 * ms + hour, 3)}));
    audio.newFrame(990 * ms, 0);
    // Five blocks are the three from before plus two now; the third image, an hour away, keeps
    // this run alive for the next checks.
    ASSERT_TRUE(test::processUntil([&] { return log.blocks.size() == 5; }));
    // Ahead of the requested position: the run goes on.
    audio.newFrame(1005 * ms, 0);
    // The first image at or after 1005 is 1010, the one played last, so nothing restarts and the
    // timer stays set.
    EXPECT_EQ(log.blocks.size(), 5u);
    EXPECT_TRUE(audio.player().timer.isActive());
    // Before the last played image: playback restarts there.
    audio.newFrame(995 * ms, 0);
    // The first image from 995 on is 1000, earlier than 1010, so both near blocks play again and
    // the count goes from 5 to 7.
    ASSERT_TRUE(test::processUntil([&] { return log.blocks.size() == 7; }));
    EXPECT_EQ(log.blocks, blocks({1, 2, 3, 1, 2, 1, 2}));
}

} // namespace
} // namespace qov

namespace qov {
namespace {

// The system's own output, whatever sound hardware there is (none on a build machine).
TEST(SpectralAudioOnTheSystemOutput, PlaysOrStaysSilentWithoutFailing) {
    // Built with the defaults, so it uses the real format check and a Qt output.
    SpectralAudio audio;
    audio.newSpectrumInfo(ProbeWrapper(spectrumMap(8000.0), nullptr));
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 7;
    tag->timestamp = ms;
    tag->audio = {1, 2, 3, 4};
    audio.newSpectrum(ImageWrapper(std::make_shared<const std::vector<Image>>(
        std::vector<Image>{Image(nullptr, tag, 0, spectrumMap(8000.0))})));
    // Holds with or without sound hardware, because the time is recorded before the device is
    // looked at.
    EXPECT_EQ(audio.player().lastPlayedTime, static_cast<std::int64_t>(ms));
}

} // namespace
} // namespace qov
