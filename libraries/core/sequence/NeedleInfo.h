/*
 * Holds the tuning values of a needle block together with the list of keys and bounds the codec
 * works from. No key is marked as required, so a block may give just the values it changes and
 * leave the rest at their defaults. Blocks are kept in a map by name, hence the section
 * declaration beside the record one at the end.
 */
#pragma once

// Needle enhancement blocks of a script ("needle"), one per steering angle in the presets.
// The scanner runs the detection; these are its thresholds and weights.

#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct NeedleInfo {
    double cannyThresh = 100.0;
    double houghThresh = 50.0;
    double minLength = 40.0;
    double maxGap = 10.0;
    double contourEigenRatioThresh = 10.0;
    double fftMagThresh = 0.8;
    double fftEigenRatioThresh = 100.0;
    double minRoiWidth = 20.0;
    std::uint32_t minStillTime = 0; ///< ms
    std::uint8_t motionSensitivity = 0;
    std::uint8_t minFramesDetect = 0;
    std::uint8_t minFramesDrop = 0;
    double fadeGamma = 1.0;
    // Signed, because the allowed range runs from -500 to 500 with the default in its middle.
    std::int16_t fadeBrightness = 0;
    // This weight and the next each have their own range of 0 to 1 and need not add up to 1: the
    // defaults give 1.0 + 0.85 = 1.85.
    double longestWeight = 1.0;
    double overlayWeight = 0.85;
    bool debug = false;
};

inline auto qovFields(const NeedleInfo*) {
    using namespace meta;
    using R = NeedleInfo;
    // Entries without a range, such as motionSensitivity, are bounded only by their type, here 0
    // to 255. minRoiWidth starts at 1, so a zero width is out of range, while minLength and maxGap
    // may be 0.
    return fields(field("cannyThresh", &R::cannyThresh).range(0.0, 1000.0),
                  field("houghThresh", &R::houghThresh).range(0.0, 255.0),
                  field("minLength", &R::minLength).range(0.0, 1000.0),
                  field("maxGap", &R::maxGap).range(0.0, 1000.0),
                  field("contourEigenRatioThresh", &R::contourEigenRatioThresh).range(0.0, 1000.0),
                  field("fftMagThresh", &R::fftMagThresh).range(0.0, 1.0),
                  field("fftEigenRatioThresh", &R::fftEigenRatioThresh).range(0.0, 1000.0),
                  field("minRoiWidth", &R::minRoiWidth).range(1.0, 100.0),
                  field("minStillTime", &R::minStillTime).unit(UnitType::ms).max(10000),
                  field("motionSensitivity", &R::motionSensitivity),
                  field("minFramesDetect", &R::minFramesDetect),
                  field("minFramesDrop", &R::minFramesDrop), field("fadeGamma", &R::fadeGamma),
                  field("fadeBrightness", &R::fadeBrightness).range(-500, 500),
                  field("longestWeight", &R::longestWeight).range(0.0, 1.0),
                  field("overlayWeight", &R::overlayWeight).range(0.0, 1.0),
                  field("debug", &R::debug));
}

QOV_RECORD_EQUALITY(NeedleInfo)

using NeedleSection = std::map<std::string, NeedleInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::NeedleInfo);
QOV_META_EXTERN_SECTION(qov::sequence::NeedleInfo);
