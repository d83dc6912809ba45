/*
 * Asks the device about the stream's format and returns the rate for the resampler.
 */
#include "gui/audio/AudioSampling.h"

#include "gui/audio/AudioDevice.h"
#include "gui/audio/AudioFormat.h"

#include <utility>

namespace qov::process {

AudioSampling::AudioSampling() : AudioSampling(std::make_shared<const QtAudioDevice>()) {}

// The device is used without a null check, so it must not be null.
AudioSampling::AudioSampling(std::shared_ptr<const IAudioDevice> device)
    : device_(std::move(device)) {}

double AudioSampling::outputRate(const AudioInfo& audio) const {
    const QAudioFormat format = toAudioFormat(audio);
    if (device_->isFormatSupported(format)) {
        // The device rounds; the resampler keeps the exact rate.
        return audio.samplingRate;
    }
    // The nearest rate is whole, widened from int to double.
    return device_->nearestFormat(format).sampleRate();
}

} // namespace qov::process
