#pragma once

// Doppler audio arrives as interleaved stereo 16-bit frames at the stream's rate; the
// output device may play another rate. Pure functions, safe on any thread.

#include <cstdint>
#include <vector>

namespace qov {

class Image;

namespace process {

/// Beyond this many output frames nothing is resampled: the frame count comes from the
/// network and must not size an allocation without bound.
inline constexpr std::int64_t maxResampledFrames = std::int64_t{1} << 20;

/// The output frame count for `frames` input frames: rounded half away from zero and
/// clamped to the 32-bit range.
std::int32_t outputFrameCount(std::size_t frames, double inputRate, double outputRate) noexcept;

/// Whether the frame count changes. False when a rate is not a positive finite number or
/// the output would exceed maxResampledFrames.
bool needsAudioResampling(const std::vector<std::int16_t>& samples, double inputRate,
                          double outputRate) noexcept;

/// Windowed-sinc interpolation (20 taps, Hann window) to the output rate's frame count;
/// a copy of the input when needsAudioResampling is false. An odd trailing sample is
/// dropped.
std::vector<std::int16_t> resampleAudio(const std::vector<std::int16_t>& samples, double inputRate,
                                        double outputRate);

} // namespace process

/// needsAudioResampling for the image's tag audio and its stream's audio rate; false
/// without a tag or an audio description. std::out_of_range when the image's map lacks its
/// stream.
bool needsResampling(const Image& image, double outputRate);

} // namespace qov
