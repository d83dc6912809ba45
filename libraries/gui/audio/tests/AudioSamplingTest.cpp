/*
 * Checks the conversion to a Qt format and the choice of output rate. The format tests call the
 * conversion directly. The sampler tests use a fake device that scripts its answers and records
 * what it was asked, then the machine's own default device, where the expected rate depends on
 * whether one exists.
 */
#include "gui/audio/AudioSampling.h"
#include "gui/audio/AudioDevice.h"
#include "gui/audio/AudioFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <vector>

namespace qov::process {
namespace {

// Accepts or refuses every format according to one flag; a refusal leads the sampler to
// nearestFormat, which changes the rate alone.
struct FakeDevice : IAudioDevice {
    bool isFormatSupported(const QAudioFormat& format) const override {
        const std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(format);
        return accepts;
    }
    QAudioFormat nearestFormat(const QAudioFormat& format) const override {
        QAudioFormat nearest = format;
        nearest.setSampleRate(nearestRate);
        return nearest;
    }
    bool accepts = true;
    int nearestRate = 48000;
    // The interface's methods are const, so the lock and the record they touch must be mutable.
    mutable std::mutex mutex;
    mutable std::vector<QAudioFormat> asked;
};

TEST(AudioFormat, DescribesSignedLittleEndianPcm) {
    // The initialiser order is channels, bits per sample, rate.
    const QAudioFormat format = audioFormat(AudioInfo{2, 16, 44100});
    EXPECT_EQ(format.sampleSize(), 16);
    EXPECT_EQ(format.channelCount(), 2);
    EXPECT_EQ(format.sampleRate(), 44100);
    EXPECT_EQ(format.codec(), QStringLiteral("audio/pcm"));
    EXPECT_EQ(format.byteOrder(), QAudioFormat::LittleEndian);
    EXPECT_EQ(format.sampleType(), QAudioFormat::SignedInt);
}

TEST(AudioFormat, RoundsTheRateHalfAwayFromZeroWithinRange) {
    // The pair 22050.5 and 22050.49 brackets the rounding point; the two 1e12 cases lie beyond int
    // and must clamp.
    const std::pair<double, int> cases[] = {
        {22050.5, 22051},
        {22050.49, 22050},
        {-1.5, -2},
        {1e12, std::numeric_limits<int>::max()},
        {-1e12, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(audioFormat(AudioInfo{2, 16, rate}).sampleRate(), expected) << rate;
        // The sampler's name for it gives the same.
        EXPECT_EQ(toAudioFormat(AudioInfo{2, 16, rate}), audioFormat(AudioInfo{2, 16, rate}));
    }
}

TEST(AudioSampling, AnAcceptedFormatKeepsTheExactRate) {
    // The test keeps its own non-const pointer, so it can change the answer after the sampler has
    // taken the device.
    auto device = std::make_shared<FakeDevice>();
    const AudioSampling sampling(device);
    EXPECT_EQ(sampling.outputRate(AudioInfo{2, 16, 22050.5}), 22050.5);
    ASSERT_EQ(device->asked.size(), 1U);
    // The device was asked about the rounded rate although the sampler returned the exact one.
    EXPECT_EQ(device->asked[0].sampleRate(), 22051);

    device->accepts = false;
    EXPECT_EQ(sampling.outputRate(AudioInfo{2, 16, 22050.5}), 48000.0);
}

TEST(AudioSampling, TheSystemsDefaultDeviceAnswersWithoutHardware) {
    // No sound hardware here: Qt's null device takes nothing and names rate -1. The call
    // must come back, whatever it answers.
    const AudioSampling sampling;
    const double rate = sampling.outputRate(AudioInfo{2, 16, 44100});
    if (QAudioDeviceInfo::defaultOutputDevice().isNull()) {
        EXPECT_LE(rate, 0.0); // the processors then keep the stream's rate
    } else {
        EXPECT_GT(rate, 0.0);
    }
}

} // namespace
} // namespace qov::process
