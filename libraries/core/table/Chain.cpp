/*
 * Carries one ImageInfo through a processing chain: each apply overload edits it in place, so a
 * step works on the lines, sample counts, rate and delay left by the steps before it. Order
 * therefore matters: the PW wall filter needs spectral data set earlier, and a box is mapped only
 * once the image's sampling is final for that step. Inputs that cannot be divided or matched
 * throw, while numeric results that do not fit their type saturate. The line count and the line
 * list are separate state and may differ.
 */
#include "core/table/Chain.h"

#include "core/meta/Errors.h"
#include "core/parameter/Groups.h"
#include "core/probe/Probe.h"
#include "core/sequence/Depth.h"
#include "core/sequence/ProbeFunctions.h"
#include "core/sequence/Timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace qov::table::chain {

namespace {

// Receive positions and angles are doubles, so lines are matched within this margin instead of by
// equality.
constexpr double tolerance = 1e-6;

/// Rounds half away from zero and saturates to T's range; NaN gives 0.
template <class T>
T roundTo(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
    const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. Infinities from a division by zero also end at a limit.
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(rounded);
}

/// Truncates toward zero and saturates to T's range; NaN gives 0.
template <class T>
T truncateTo(double value) {
    // The value is already whole here, so roundTo contributes only the NaN handling and the
    // saturation.
    return roundTo<T>(std::trunc(value));
}

// Sets type and sample size together. Steps that assign the type directly must see to the sample
// size themselves.
void setType(ImageInfo& image, DataType type) {
    image.type = type;
    image.size.sampleSize = sampleSizeOf(type);
}

/// The step's clock ratio: receive clock ticks per image sample.
std::uint32_t clockRatio(const Probe& probe, const ImageInfo& image) {
    // A clock of 40 and a rate of 10 give 4. A rate of 0 under a positive clock gives infinity,
    // which saturates to the largest value.
    return roundTo<std::uint32_t>(probe.capabilities.rxClockFreq / image.samplingRate);
}

/// Resamples the lines for a decimation: whole groups of 16 samples, rate and delay to match.
void resample(ImageInfo& image, const Probe& probe, std::uint32_t ratio, std::uint32_t decimation) {
    // Length, rate and delay come from one result and are replaced together, since mapRoi combines
    // all three when it places a box.
    const sequence::ReceiveSampling sampling = sequence::receiveSampling(
        probe.capabilities, ratio, decimation, image.size.samplesPerLine, image.delaySamples);
    image.size.samplesPerLine = sampling.envelopeSamples;
    image.samplingRate = sampling.rate;
    image.delaySamples = sampling.envelopeStart;
}

// A count of 0 gives 0, where a plain count - 1 would wrap to the largest unsigned value.
std::uint32_t lastIndex(std::uint32_t count) {
    return count == 0 ? 0 : count - 1;
}

/// A mapped index: rounded, not below 0 and not past the last one.
std::uint32_t clampIndex(double value, std::uint32_t count) {
    // Rounding into a signed type lets a negative position be seen and raised to 0. With 10 lines,
    // -0.6 gives 0 and 12.4 gives 9; a count of 0 gives 0.
    const std::int64_t index = roundTo<std::int64_t>(value);
    return index < 0 ? 0
                     : static_cast<std::uint32_t>(std::min<std::int64_t>(index, lastIndex(count)));
}

} // namespace

DataType dataTypeOf(sequence::IoType type) {
    using sequence::IoType;
    switch (type) {
    case IoType::iq16env8:
    case IoType::env8env8:
    case IoType::none:
        return DataType::bPreScan;
    case IoType::rf32rf16:
        return DataType::rf;
    case IoType::iq16i16:
        return DataType::i;
    case IoType::iq16q16:
        return DataType::q;
    case IoType::iq16iq16:
        return DataType::iq;
    }
    // Reached for a value outside the listed ones; sampleSizeOf then reports 0 bytes for the
    // result.
    return static_cast<DataType>(-1);
}

std::uint32_t sampleSizeOf(DataType type) {
    // Indexed by the numeric value of DataType, so the order must follow the enum. A type added
    // past the end gets 0 until the table is extended.
    static constexpr std::array<std::uint32_t, 13> sizes{1, 4, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 4};
    const auto index = static_cast<std::int32_t>(type);
    return index >= 0 && index < static_cast<std::int32_t>(sizes.size()) ? sizes[index] : 0;
}

void formLines(ImageInfo& image, const sequence::LineFormationInfo& info, int beamformers) {
    const int n = beamformers;
    const int accumulate = info.nbeamsaccum;
    const int push = info.nlinestopush;
    const int maxPush = info.maxlinepush;
    // Keeps every slot up to maxPush inside the accumulator vector, which has n entries.
    if (maxPush >= n) {
        throw makeError("Cannot push lines up to ", maxPush, " with only ", n, " beamformers");
    }
    struct Accumulator {
        LineInfo line;
        std::int32_t count = 0;
    };
    std::vector<Accumulator> accumulators(static_cast<std::size_t>(n));
    std::vector<LineInfo> output;
    const std::vector<LineInfo>& input = image.lines;
    const std::size_t total = input.size();
    if (total != 0 && accumulate == 0) {
        // No line would ever be taken in: refuse rather than loop for ever.
        throw makeError("Beamforming error: pushing empty beamformer ",
                        info.firstlinepush % (maxPush + 1), " at line 0");
    }
    std::size_t index = 0;
    int position = info.firstlinepush;
    while (index < total) {
        // The last pass may reach beyond the input; the inner loop stops at total, and index =
        // stop then ends the outer loop.
        const std::size_t stop = index + static_cast<std::size_t>(accumulate) * n;
        for (std::size_t k = 0; index + k < std::min(stop, total); ++k) {
            const int b = static_cast<int>(k % n);
            // Slots above maxPush are never pushed, so their lines are dropped here.
            if (b > maxPush) {
                continue;
            }
            const LineInfo& line = input[index + k];
            Accumulator& acc = accumulators[b];
            // The first line seeds the slot and fixes the receive element and angle that later
            // lines must match. Only the transmit element may vary.
            if (acc.count == 0) {
                acc.line = line;
                acc.count = 1;
                continue;
            }
            if (std::fabs(line.angle - acc.line.angle) > tolerance) {
                throw makeError("Beamforming error: accumulating angle of ", acc.line.angle,
                                " degrees with angle of ", line.angle, " in beamformer ", b,
                                " at line ", index + k);
            }
            if (std::fabs(line.rxElement - acc.line.rxElement) > tolerance) {
                throw makeError("Beamforming error: accumulating receive ", acc.line.rxElement,
                                " with receive ", line.rxElement, " in beamformer ", b, " at line ",
                                index + k);
            }
            // Holds a running sum until the push divides it by the count: transmit elements 10 and
            // 12 come out as 11.
            acc.line.txElement += line.txElement;
            ++acc.count;
        }
        // The push position runs round a ring of maxPush + 1 slots and carries over between
        // passes. A slot not pushed in this pass keeps its sum and goes on accumulating in the
        // next.
        for (int j = position; j < position + push; ++j) {
            const int b = j % (maxPush + 1);
            Accumulator& acc = accumulators[b];
            if (acc.count == 0) {
                throw makeError("Beamforming error: pushing empty beamformer ", b, " at line ",
                                index);
            }
            output.push_back({acc.line.rxElement, acc.line.txElement / acc.count, acc.line.angle});
            // A zero count marks the slot as empty, so the next line overwrites its old contents.
            acc.count = 0;
        }
        position = (position + push) % (maxPush + 1);
        index = stop;
    }
    image.lines = std::move(output);
    image.size.numberOfLines = static_cast<std::uint32_t>(image.lines.size());
}

ColorGroups reorderColorLines(ImageInfo& image, std::uint32_t ensemble) {
    const std::uint32_t count = image.size.numberOfLines;
    if (ensemble == 0 || count % ensemble != 0) {
        throw makeError("Color line formation has input lines ", count,
                        " which is not a multiple of the ensemble ", ensemble);
    }
    const std::vector<LineInfo>& lines = image.lines;
    const std::size_t total = lines.size();
    // The list is checked apart from the count, because line formation can set the count without
    // changing the list. The image is then left as it was and zero groups are returned.
    if (total == 0 || total % ensemble != 0) {
        return {};
    }
    const std::size_t distinct = total / ensemble;
    // This size stands if no line returns to the first receive position. Then last becomes
    // distinct and groups becomes 1, so the whole list is one group.
    std::size_t size = distinct + 1;
    if (total < ensemble) {
        size = 1;
    } else {
        // With an ensemble of 1, position u lies past the list and cannot match.
        for (std::size_t g = 1; g <= distinct && g < total; ++g) {
            if (std::fabs(lines[g].rxElement - lines[0].rxElement) <= tolerance) {
                size = g;
                break;
            }
        }
    }
    // Ten distinct positions in groups of 4 leave a last group of 2 and 3 groups in all. A
    // remainder of 0 means that the last group is full.
    std::size_t last = distinct % size;
    if (last == 0) {
        last = size;
    }
    const std::size_t groups = (distinct - last) / size + 1;
    std::vector<LineInfo> reordered;
    reordered.reserve(total);
    for (std::size_t i = 0; i < groups; ++i) {
        const std::size_t s = i + 1 == groups ? last : size;
        // Only the last group can be shorter, so every group starts after i full ones.
        const std::size_t base = i * size * ensemble;
        for (std::size_t j = 0; j < s; ++j) {
            for (std::size_t k = 0; k < ensemble; ++k) {
                reordered.push_back(lines[base + j + k * s]);
            }
        }
    }
    image.lines = std::move(reordered);
    return {static_cast<std::uint32_t>(groups), static_cast<std::uint32_t>(size),
            static_cast<std::uint32_t>(last)};
}

prescan::ROI mapRoi(const ImageInfo& image, const prescan::Metrics& m, const prescan::ROI& roi,
                    double lensOffset) {
    prescan::ROI result;
    const std::uint32_t lineCount = image.size.numberOfLines;
    // Without lines there is nothing to map onto, and the line bounds keep the values of a new
    // ROI.
    if (!image.lines.empty()) {
        const double imageSteps = static_cast<double>(lineCount) - 1;
        const LineInfo& first = image.lines.front();
        const LineInfo& lastLine = image.lines.back();
        const auto imageLine = [&](std::uint32_t x) {
            const double element = probe::lineToElement(m, x);
            const double angle = probe::lineToAngle(m, x);
            const double elementSpan = lastLine.rxElement - first.rxElement;
            const double angleSpan = lastLine.angle - first.angle;
            const double line = std::fabs(elementSpan) < std::fabs(angleSpan)
                                    ? (angle - first.angle) / (angleSpan / imageSteps)
                                    : (element - first.rxElement) / (elementSpan / imageSteps);
            return clampIndex(line, lineCount);
        };
        result.startLine = imageLine(roi.startLine);
        result.endLine = imageLine(roi.endLine);
    }
    const std::uint32_t samples = image.size.samplesPerLine;
    // Either rate being 0 would spoil the conversion, so the box takes the full depth.
    if (image.samplingRate == 0.0 || m.samplingRate == 0.0) {
        result.startSample = 0;
        result.endSample = lastIndex(samples);
    } else {
        // The factor 1000 turns the offset from mm into µm.
        const double lens = sequence::roundTripTime(lensOffset * 1000, m.samplingRate, m.vsound);
        // The lens time is rescaled from display to image samples. With image rate 10, display
        // rate 20, delay 100 and lens 40 the offset is 80, so display sample 400 maps to 200 - 80
        // = 120.
        const double offset = image.delaySamples - lens * image.samplingRate / m.samplingRate;
        const auto imageSample = [&](std::uint32_t s) {
            return clampIndex(image.samplingRate * s / m.samplingRate - offset, samples);
        };
        result.startSample = imageSample(roi.startSample);
        result.endSample = imageSample(roi.endSample);
    }
    return result;
}

void apply(ImageInfo& image, const sequence::LineFormationInfo& info, const Context& context) {
    formLines(image, info, context.probe.capabilities.nbeamformers);
    setType(image, dataTypeOf(info.iotype));
    const sequence::DuplexOutput& duplex = context.outcome.duplex;
    // Duplex takes precedence over vibro. Both replace only the line count; the formed line list
    // stays.
    if (info.sldma && duplex.enabled) {
        image.spectral = SpectralInfo{duplex.prpMicrosec, duplex.prpMicrosec, duplex.mode};
        image.size.numberOfLines = duplex.linesPerDma;
    } else if (context.outcome.vibro.enabled) {
        image.size.numberOfLines = context.outcome.vibro.lines;
    }
}

void apply(ImageInfo& image, const sequence::EnvLogInfo& info, const Context& context) {
    setType(image, DataType::bPreScan);
    // Comes before the default box, whose depth is converted with the new rate and limited by the
    // new line length.
    resample(image, context.probe, clockRatio(context.probe, image), info.decim);
    if (!image.roi) {
        // The receive window runs a flat adapter's sagitta past the end depth, so that the
        // depth asked is the one drawn below the adapter's face.
        const double sagitta = 0.1 * context.probe.geometry.adapterSagitta(context.probe.adapter);
        const double span = context.sequence.end - context.sequence.start;
        const std::int32_t depth = sequence::depthToSamples(sagitta > 0 ? span + sagitta : span,
                                                            image.samplingRate, image.vsound);
        // A negative depth is raised to 0 before the cast, which would otherwise make it huge.
        const std::uint32_t depthSamples = depth < 0 ? 0 : static_cast<std::uint32_t>(depth);
        image.roi = prescan::ROI{0, lastIndex(image.size.numberOfLines), 0,
                                 std::min(lastIndex(image.size.samplesPerLine), depthSamples)};
    }
    // Has to follow setType and the box, as it overrides the type set above.
    if (info.mmode) {
        image.size.sampleSize = 1;
        image.type = DataType::mPreScan;
    }
    image.compound = parameter::readCompound(context.parameters);
    image.biopsy = parameter::readBiopsyGeometry(context.parameters);
}

void apply(ImageInfo& image, const sequence::JpegInfo&, const Context&) {
    image.compression = CompressionType::jpeg;
}

void apply(ImageInfo& image, const sequence::ElementTestInfo&, const Context&) {
    // The sample size of the preceding step is kept.
    image.type = DataType::elementPreScan;
}

void apply(ImageInfo& image, const sequence::CfiWfAcInfo& info, const Context&) {
    const std::uint32_t ensemble = info.ensemble;
    // With 0 the loop below would never advance and the line count would be divided by zero.
    if (ensemble == 0) {
        throw makeError("Cannot perform color wall filtering with an ensemble of 0");
    }
    std::vector<LineInfo> kept;
    for (std::size_t i = 0; i + ensemble <= image.lines.size(); i += ensemble) {
        kept.push_back(image.lines[i]);
    }
    image.lines = std::move(kept);
    image.size.numberOfLines /= ensemble;
    image.size.sampleSize = 8;
}

void apply(ImageInfo& image, const sequence::CfiProcInfo& info, const Context& context) {
    // The PRF is optional and is dereferenced below.
    if (!context.sequence.prf) {
        throw makeError("Cannot perform color processing with unspecified color PRF");
    }
    setType(image, DataType::colorPreScan);
    image.color = ColorInfo{info.output, *context.sequence.prf, context.sequence.txFrequency};
    const auto metrics = parameter::readColorMetrics(context.parameters);
    const auto roi = parameter::readColorRoi(context.parameters);
    // A box has meaning only on its own metrics, so image.roi is left alone unless both are
    // present.
    if (metrics && roi) {
        image.roi =
            mapRoi(image, *metrics, *roi, context.probe.geometry.lensOffset(context.probe.adapter));
    }
    image.map = parameter::readColorMap(context.parameters);
}

void apply(ImageInfo& image, const sequence::PwWfInfo& info, const Context& context) {
    if (!image.spectral) {
        throw makeError("Attempt to add PW wall filter to non-spectral data");
    }
    const std::uint32_t lines = image.size.numberOfLines;
    if (info.linesOut == 0 || lines % info.linesOut != 0) {
        throw makeError("Cannot divide ", lines, " pulses into ", info.linesOut,
                        " output lines for PW");
    }
    // Records the samples per line before they are overwritten below.
    image.pwDoppler = PWDopplerInfo{context.sequence.txFrequency, image.size.samplesPerLine, 0.0};
    image.audio = AudioInfo{2, 16, 1000000.0 / image.spectral->prp};
    // The pulses behind one output line become its samples: 1024 pulses into 8 lines give 128, and
    // an lrp of 200 grows to 25600.
    const std::uint32_t perLine = lines / info.linesOut;
    image.size.samplesPerLine = perLine;
    image.size.numberOfLines = info.linesOut;
    // The product is formed in 64 bits so that it can be capped instead of wrapping.
    image.spectral->lrp = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::uint64_t{image.spectral->lrp} * perLine, std::numeric_limits<std::uint32_t>::max()));
}

void apply(ImageInfo& image, const sequence::PwFftInfo& info, const Context&) {
    setType(image, DataType::pwSpectrum);
    image.size.samplesPerLine = info.size;
}

void apply(ImageInfo& image, const sequence::VibroProcInfo& info, const Context& context) {
    setType(image, DataType::vibroElastographyImage);
    // A PRF of 300 gives 3 and 3333: each field is truncated by itself, so the second is not 1000
    // times the first. A PRF of 0 saturates both.
    const double period = 1000.0 / info.prf;
    image.spectral =
        SpectralInfo{truncateTo<std::uint32_t>(period), truncateTo<std::uint32_t>(period * 1000.0),
                     sequence::DuplexMode::duplex};
    image.map = parameter::readVibroMap(context.parameters);
}

void apply(ImageInfo& image, const sequence::StrainProcInfo& info, const Context& context) {
    setType(image, DataType::strainPreScan);
    image.map = parameter::readStrainMap(context.parameters);
    // Taken before resample replaces the sampling rate it is derived from.
    const std::uint32_t ratio = clockRatio(context.probe, image);
    // Clock ticks per line divided by the windows: ratio 4, 2048 samples and 128 windows give 64.
    // The product is formed in 64 bits, and no windows give 0.
    const std::uint64_t decimation =
        info.numWindows == 0 ? 0
                             : std::uint64_t{ratio} * image.size.samplesPerLine / info.numWindows;
    resample(image, context.probe, ratio,
             static_cast<std::uint32_t>(
                 std::min<std::uint64_t>(decimation, std::numeric_limits<std::uint32_t>::max())));
    const auto metrics = parameter::readStrainMetrics(context.parameters);
    const auto roi = parameter::readStrainRoi(context.parameters);
    if (metrics && roi) {
        // Runs after resample, so the box lands on the new sample indices.
        image.roi =
            mapRoi(image, *metrics, *roi, context.probe.geometry.lensOffset(context.probe.adapter));
    }
}

void apply(ImageInfo& image, const sequence::NeedleInfo&, const Context& context) {
    image.map = parameter::readNeedleMap(context.parameters);
    setType(image, DataType::needlePreScan);
    image.needle = parameter::readNeedleGeometry(context.parameters);
}

void apply(ImageInfo& image, const sequence::PluginInfo& info, const Context&) {
    setType(image, dataTypeOf(info.iotype));
}

} // namespace qov::table::chain
