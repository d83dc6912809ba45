/*
 * Works out what a stream description implies but does not store: positions between recorded
 * lines, the duration of a mono spectral image, the region and the image set. The line list has
 * two forms, an entry per line or just the two ends; compactLines turns the first into the second
 * and interpolateLine reads both. The limit checks reach their fields by position in the declared
 * list.
 */
#include "core/image/ImageInfo.h"

#include "core/image/Context.h"

#include "core/meta/Codec.h"
#include "core/meta/Errors.h"
#include "core/meta/Record.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace qov {

namespace {

double interpolateLine(const ImageInfo& info, double line, double LineInfo::*member) {
    const std::vector<LineInfo>& lines = info.lines;
    const std::size_t n = lines.size();
    const auto v = [&lines, member](std::size_t i) { return lines[i].*member; };
    const std::uint32_t frameLines = info.size.numberOfLines;
    // A frame of a single line has nothing to spread over: (last - first) / (lines - 1)
    // would divide by zero.
    if (n >= 1 && frameLines < 2) {
        return v(0);
    }
    if (n < 2) {
        throw makeRuntimeError("Attempt to interpolate between ", frameLines, " lines when ", n,
                               " lines have recorded info");
    }
    if (n == 2) {
        return v(0) + (v(1) - v(0)) / (static_cast<double>(frameLines) - 1.0) * line;
    }
    // A NaN would fail both range tests below and then be cast to an index, which is undefined.
    if (std::isnan(line)) {
        return line;
    }
    if (line < 0.0) {
        return v(0) + (v(1) - v(0)) * line;
    }
    const double last = static_cast<double>(n - 1);
    // Taking line == last here too keeps the i + 1 below inside the list.
    if (line >= last) {
        return v(n - 1) + (line - last) * (v(n - 1) - v(n - 2));
    }
    const double whole = std::floor(line);
    const auto i = static_cast<std::size_t>(whole);
    const double f = line - whole;
    return (1.0 - f) * v(i) + f * v(i + 1);
}

} // namespace

boost::optional<std::uint64_t> ImageInfo::sweepTime() const {
    if (!spectral || spectral->mode != sequence::DuplexMode::mono) {
        return boost::none;
    }
    // Two 32-bit factors always fit in 64 bits; the conversion to ns saturates rather
    // than wraps.
    const std::uint64_t micros = std::uint64_t{spectral->lrp} * size.numberOfLines;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Compares against the divided limit because micros * 1000 could itself have wrapped before a
    // test.
    return micros > most / 1000 ? most : micros * 1000;
}

void ImageInfo::compactLines() {
    const std::size_t n = lines.size();
    if (n < 3) {
        return;
    }
    const auto onLine = [this, n](std::size_t i, double LineInfo::*member) {
        const double first = lines.front().*member;
        const double last = lines.back().*member;
        const double expected =
            first + (last - first) / static_cast<double>(n - 1) * static_cast<double>(i);
        // Written so that a NaN anywhere fails.
        return std::abs(expected - lines[i].*member) < 1e-6;
    };
    // Tests the inner lines before anything is erased, so a single outlier leaves the list whole.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (!onLine(i, &LineInfo::rxElement) || !onLine(i, &LineInfo::angle)) {
            return;
        }
    }
    // The spacing was judged over n entries, but interpolateLine spreads the two that remain over
    // size.numberOfLines. Positions are therefore preserved when the two counts agree.
    lines.erase(lines.begin() + 1, lines.end() - 1);
}

boost::optional<ContextType> ImageInfo::layer() const {
    return contextOf(type);
}

double ImageInfo::interpolateRxElement(double line) const {
    return interpolateLine(*this, line, &LineInfo::rxElement);
}

double ImageInfo::interpolateAngle(double line) const {
    return interpolateLine(*this, line, &LineInfo::angle);
}

boost::optional<prescan::ROI> ImageInfo::region() const {
    if (roi) {
        return prescan::isValid(*roi) ? roi : boost::none;
    }
    if (size.numberOfLines == 0 || size.samplesPerLine == 0) {
        return boost::none;
    }
    // Both ends are inclusive: 128 lines of 512 samples give 0 to 127 and 0 to 511. The zero test
    // above keeps these unsigned subtractions from wrapping.
    return prescan::ROI{0, size.numberOfLines - 1, 0, size.samplesPerLine - 1};
}

// Positions of the fields in the declared list; the checks carry their limits and keys.
constexpr std::size_t samplingRateField = 3;
// Counted from 0 in the ImageInfo overload of qovFields, after size, type, compression and
// sampling rate. A field inserted ahead of them shifts both numbers.
constexpr std::size_t delaySamplesField = 4;

void checkSamplingRate(double samplingRate) {
    meta::checkField<ImageInfo, samplingRateField>(&samplingRate);
}

void checkDelaySamples(double delaySamples) {
    meta::checkField<ImageInfo, delaySamplesField>(&delaySamples);
}

bool operator==(const Size& a, const Size& b) {
    return meta::equalFields(a, b);
}
bool operator!=(const Size& a, const Size& b) {
    return !(a == b);
}

bool operator==(const LineInfo& a, const LineInfo& b) {
    return meta::equalFields(a, b);
}
bool operator!=(const LineInfo& a, const LineInfo& b) {
    return !(a == b);
}

bool operator==(const ImageInfo& a, const ImageInfo& b) {
    return meta::equalFields(a, b);
}
bool operator!=(const ImageInfo& a, const ImageInfo& b) {
    return !(a == b);
}

} // namespace qov

// The codec of the image description, compiled here once for every unit that reads it.
QOV_META_INSTANTIATE_RECORD(qov::ImageInfo);
