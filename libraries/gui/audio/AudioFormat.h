#pragma once

#include "core/image/DopplerInfo.h"

#include <QAudioFormat>

namespace qov::process {

/// Signed little-endian PCM with the description's channels, sample size and rate (rounded
/// half away from zero, clamped to 32 bits; 0 for a rate that is not a number).
QAudioFormat toAudioFormat(const AudioInfo& audio);

} // namespace qov::process
