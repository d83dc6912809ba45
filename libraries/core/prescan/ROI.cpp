/*
 * Validity and inclusive extents of a region, each axis counted on its own.
 */
#include "core/prescan/ROI.h"

namespace qov::prescan {

bool isValid(const ROI& roi) {
    return roi.startLine <= roi.endLine && roi.startSample <= roi.endSample;
}

boost::optional<std::uint64_t> lineCount(const ROI& roi) {
    if (roi.startLine > roi.endLine) {
        return boost::none;
    }
    return std::uint64_t{roi.endLine} - roi.startLine + 1;
}

boost::optional<std::uint64_t> sampleCount(const ROI& roi) {
    if (roi.startSample > roi.endSample) {
        return boost::none;
    }
    return std::uint64_t{roi.endSample} - roi.startSample + 1;
}

} // namespace qov::prescan
