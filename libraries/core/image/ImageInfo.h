#pragma once

// The description of one image stream: frame dimensions, kind of data and compression,
// sample timing, where each line lies, and the optional parts that only some streams carry.
// The scanner describes its streams with it; scripts, test data and stored exams hold it
// under "info".

#include "core/display/ScanConvert.h"
#include "core/enums/types/ImageEnums.h"
#include "core/image/CompoundSettings.h"
#include "core/image/DopplerInfo.h"
#include "core/image/MapSettings.h"
#include "core/image/NeedleGeometry.h"
#include "core/meta/Fields.h"
#include "core/prescan/ROI.h"
#include "core/probe/BiopsyGeometry.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov {

struct Size {
    std::uint32_t samplesPerLine = 0;
    std::uint32_t numberOfLines = 0;
    std::uint32_t sampleSize = 0; ///< bytes
};

/// Where one line starts along the array (in element units) and where it points.
struct LineInfo {
    double rxElement = 0.0;
    double txElement = 0.0;
    double angle = 0.0; ///< degrees from the array's normal
};

struct ImageInfo {
    Size size;
    DataType type = static_cast<DataType>(-1);
    CompressionType compression = static_cast<CompressionType>(-1);
    double samplingRate = 0.0; ///< MHz
    /// Offset of a line's first stored sample from the line's transmit, in sample periods.
    double delaySamples = 0.0;
    double vsound = 1540.0; ///< m/s
    /// One entry per line, or the first and the last line only when they are evenly spaced.
    std::vector<LineInfo> lines;
    boost::optional<ColorInfo> color;
    boost::optional<SpectralInfo> spectral;
    boost::optional<AudioInfo> audio;
    boost::optional<PWDopplerInfo> pwDoppler;
    boost::optional<MapSettings> map;
    boost::optional<CompoundSettings> compound;
    boost::optional<prescan::ROI> roi;
    boost::optional<ScanConvert> scanConvert;
    boost::optional<NeedleGeometry> needle;
    boost::optional<BiopsyGeometry> biopsy;

    /// The duration of one image of a spectral stream that runs alone ("mono"), in ns:
    /// lines x lrp; none for every other stream.
    boost::optional<std::uint64_t> sweepTime() const;

    /// "rx element" and "angle" at a fractional line position. Two entries span the frame
    /// evenly; with more, neighbouring entries are interpolated and the end pairs
    /// extrapolated. A frame of one line gives the first entry; fewer than two entries
    /// otherwise throw.
    double interpolateRxElement(double line) const;
    double interpolateAngle(double line) const;
    double lineElementAt(double line) const { return interpolateRxElement(line); }
    double lineAngleAt(double line) const { return interpolateAngle(line); }
    /// The angle and the rx element again, under the names of the rendering code.
    double interpolateFirst(double line) const { return interpolateAngle(line); }
    double interpolateSecond(double line) const { return interpolateRxElement(line); }

    /// Keeps only the first and last line when the inner ones lie on the straight line
    /// between them (rx element and angle within 1e-6); otherwise leaves the list alone.
    void compactLines();

    /// The image set that frames of this stream join; none for post-scan and raw data.
    boost::optional<ContextType> layer() const;
    bool isColor() const { return type == DataType::colorPreScan; }
    bool isStrain() const { return type == DataType::strainPreScan; }

    /// The pre-scan region the frames hold: the stored one, or the whole frame when there
    /// is none; none for a region whose start lies past its end or an empty frame.
    boost::optional<prescan::ROI> region() const;
};

inline auto qovFields(const Size*) {
    using namespace meta;
    using R = Size;
    return fields(field("samples per line", &R::samplesPerLine).required().range(1, 16384),
                  field("number of lines", &R::numberOfLines).required().range(1, 16384),
                  field("sample size", &R::sampleSize).required().unit(UnitType::bytes).range(1, 4))
        .flow();
}

inline auto qovFields(const LineInfo*) {
    using namespace meta;
    using R = LineInfo;
    return fields(field("rx element", &R::rxElement).required().range(-1.0, 513.0),
                  field("tx element", &R::txElement).required().range(-1.0, 513.0),
                  field("angle", &R::angle).required().unit(UnitType::degrees).range(-90.0, 90.0))
        .flow();
}

inline auto qovFields(const ImageInfo*) {
    using namespace meta;
    using R = ImageInfo;
    return fields(
        field("size", &R::size).required(), field("type", &R::type).required(),
        field("compression", &R::compression).required(),
        field("sampling rate", &R::samplingRate).required().unit(UnitType::MHz).range(1.0, 200.0),
        field("delay samples", &R::delaySamples).required().range(0.0, 4096.0),
        field("vsound", &R::vsound).unit(UnitType::mPerS), field("lines", &R::lines),
        field("color", &R::color), field("spectral", &R::spectral), field("audio", &R::audio),
        field("pwdoppler", &R::pwDoppler), field("map", &R::map), field("compound", &R::compound),
        field("roi", &R::roi), field("scan convert", &R::scanConvert), field("needle", &R::needle),
        field("biopsy", &R::biopsy));
}

/// The checks that every received description passes, whatever its source (data files,
/// stored exams, the scanner): "sampling rate" 1 to 200 MHz, "delay samples" 0 to 4096.
void checkSamplingRate(double samplingRate);
void checkDelaySamples(double delaySamples);

bool operator==(const Size& a, const Size& b);
bool operator!=(const Size& a, const Size& b);
bool operator==(const LineInfo& a, const LineInfo& b);
bool operator!=(const LineInfo& a, const LineInfo& b);
/// Every field, the line list and each optional part.
bool operator==(const ImageInfo& a, const ImageInfo& b);
bool operator!=(const ImageInfo& a, const ImageInfo& b);
/// The same member-wise equality, under the name that callers comparing descriptions use.
inline bool infoEquals(const ImageInfo& a, const ImageInfo& b) {
    return a == b;
}

} // namespace qov

QOV_META_EXTERN_RECORD(qov::ImageInfo);
