#pragma once

// Places the lines of time-ordered spectral images on one time axis: missing stretches become
// empty runs, overlaps are trimmed, and fixed-size windows are cut from the result.

#include "core/image/Image.h"
#include "core/image/ImageMatch.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qov {

struct SpectralRun {
    boost::optional<ImageMatch> image; ///< none for empty lines
    std::int32_t firstLine = 0;
    std::int32_t lineCount = 0;
};

bool operator==(const SpectralRun& a, const SpectralRun& b);
inline bool operator!=(const SpectralRun& a, const SpectralRun& b) {
    return !(a == b);
}

using SpectralRuns = std::vector<SpectralRun>;
/// A position in a run list: run index and line offset within that run.
using RunCursor = std::pair<int, int>;

SpectralRuns assembleSpectralRuns(const std::vector<Image>& images);

RunCursor advanceSpectralRuns(int run, int offset, const SpectralRuns& runs, int lines);

SpectralRuns spectralRunWindow(int startRun, int startOffset, int endRun, int endOffset,
                               int leading, const SpectralRuns& runs, int window);

using LineSpan = SpectralRun;
inline SpectralRuns lineSpans(const std::vector<Image>& images) {
    return assembleSpectralRuns(images);
}
inline RunCursor advanceSpanCursor(int run, int offset, const SpectralRuns& runs, int lines) {
    return advanceSpectralRuns(run, offset, runs, lines);
}
inline SpectralRuns tileRowSpans(int startRun, int startOffset, int endRun, int endOffset,
                                 int leading, const SpectralRuns& runs, int window) {
    return spectralRunWindow(startRun, startOffset, endRun, endOffset, leading, runs, window);
}

} // namespace qov
