#pragma once

namespace qov {

/// The player of spectral Doppler audio. What it holds between frames of paced playback
/// is its Pacing record (SpectralAudioPacing.h).
class SpectralAudio {
public:
    struct Pacing;
};

} // namespace qov
