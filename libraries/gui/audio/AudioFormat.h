#pragma once

#include "core/image/DopplerInfo.h"

#include <QAudioFormat>

namespace qov::process {

/// Signed little-endian PCM with the description's channels, sample size and rate (rounded
/// half away from zero, clamped to 32 bits; 0 for a rate that is not a number).
QAudioFormat audioFormat(const AudioInfo& audio);

/// The same, under the name the audio sampler uses.
inline QAudioFormat toAudioFormat(const AudioInfo& audio) {
    return audioFormat(audio);
}

} // namespace qov::process
