#pragma once

#include "core/processing/IAudioSampling.h"

#include <memory>

namespace qov::process {

class IAudioDevice;

/// The rate at which an output device plays a stream's audio: the stream's own rate when
/// the device takes its format, else the rate of the nearest format it offers (unchecked:
/// the processors handle a rate that is not positive). The device is chosen once.
class AudioSampling : public IAudioSampling {
public:
    /// The system's default output device.
    AudioSampling();
    explicit AudioSampling(std::shared_ptr<const IAudioDevice> device);

    double outputRate(const AudioInfo& audio) const override;

private:
    std::shared_ptr<const IAudioDevice> device_;
};

} // namespace qov::process
