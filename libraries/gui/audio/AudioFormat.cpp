/*
 * Turns a stream's audio description into a Qt PCM format, reducing its floating-point rate to the
 * int that Qt takes.
 */
#include "gui/audio/AudioFormat.h"

#include <cmath>
#include <limits>

namespace qov::process {

namespace {

int rateOf(double hertz) noexcept {
    // NaN fails both range tests below and would reach the cast.
    if (std::isnan(hertz)) {
        return 0;
    }
    const double rounded = std::trunc(hertz > 0 ? hertz + 0.5 : hertz - 0.5);
    // Casting a double beyond int's range is undefined, so the limits come first.
    if (rounded < -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    if (rounded > 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

} // namespace

QAudioFormat audioFormat(const AudioInfo& audio) {
    QAudioFormat format;
    format.setSampleSize(audio.bitsPerSample);
    format.setSampleRate(rateOf(audio.samplingRate));
    format.setChannelCount(audio.channels);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

} // namespace qov::process
