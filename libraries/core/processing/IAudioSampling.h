#pragma once

#include "core/image/DopplerInfo.h"

namespace qov::process {

/// Names the rate at which the audio output plays a stream's Doppler audio.
class IAudioSampling {
public:
    virtual ~IAudioSampling() = default;
    /// Hertz; may be called from any thread.
    virtual double outputRate(const AudioInfo& audio) const = 0;
};

} // namespace qov::process
