/*
 * Converts between regions given in lines and samples and regions given in depths, angles and
 * elements. Both functions start from a default result and fill the depth or sample part only when
 * the sampling rate is positive, while the line part is computed in any case.
 */
#include "core/parameter/ContextTransforms.h"

#include "core/sequence/Depth.h"
#include "core/sequence/ProbeFunctions.h"

#include <algorithm>
#include <cstdint>

namespace qov::parameter {

sequence::ROI sequenceRoiFromPrescan(const prescan::ROI& roi, const prescan::Metrics& metrics) {
    sequence::ROI result;
    if (metrics.samplingRate > 0) {
        result.startDepth = probe::sampleToDepth(roi.startSample, metrics);
        result.endDepth = probe::sampleToDepth(roi.endSample, metrics);
    }
    result.startAngle = probe::lineToAngle(metrics, roi.startLine);
    result.endAngle = probe::lineToAngle(metrics, roi.endLine);
    result.startElement = probe::lineToElement(metrics, roi.startLine);
    result.endElement = probe::lineToElement(metrics, roi.endLine);
    return result;
}

prescan::ROI prescanRoiFromMetrics(const prescan::Metrics& metrics) {
    prescan::ROI result;
    result.startLine = metrics.lineDensity / 3;
    result.endLine = (2 * metrics.lineDensity) / 3;
    if (metrics.samplingRate > 0) {
        // A negative speed of sound gives negative counts: no sample rather than a wrapped one.
        const auto samples = [&](double depth) {
            // The clamp must act on the signed count before the cast: -100 becomes 0, while
            // casting first would give 4294967196.
            return static_cast<std::uint32_t>(
                std::max(0, sequence::depthToSamples(depth, metrics.samplingRate, metrics.vsound)));
        };
        result.startSample = samples(2.0);
        result.endSample = samples(4.0);
    }
    return result;
}

} // namespace qov::parameter
