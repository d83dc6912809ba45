#pragma once

// How each step of an image-processing chain changes the running image description: receive
// line formation, colour line reordering by ensemble, the Doppler and elastography steps and
// the mapping of a display box onto the image's own lines and samples.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/image/ImageInfo.h"
#include "core/parameter/Map.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/sequence/Script.h"
#include "core/table/ProcessOutput.h"
#include "core/table/SequenceOutput.h"

#include <cstdint>

namespace qov {
struct Probe;
} // namespace qov

namespace qov::table::chain {

/// What a step may read besides its own parameters.
struct Context {
    const SequenceOutput& sequence;
    const ProcessOutput& outcome;
    const Probe& probe;
    const parameter::Map& parameters;
};

/// The data type that a step's input/output type delivers; -1 for an unknown one.
DataType dataTypeOf(sequence::IoType type);
/// Bytes per sample of a data type; 0 for an unknown one.
std::uint32_t sampleSizeOf(DataType type);

/// Accumulates receive lines into the beamformers and pushes them out as image lines.
void formLines(ImageInfo& image, const sequence::LineFormationInfo& info, int beamformers);

/// Line groups of the colour reordering, as the entry records them.
struct ColorGroups {
    std::uint32_t groups = 0;
    std::uint32_t groupSize = 0;
    std::uint32_t lastGroupSize = 0;
};

/// Reorders the lines so that the ensemble of each line position is contiguous.
ColorGroups reorderColorLines(ImageInfo& image, std::uint32_t ensemble);

/// The display box `roi`, given on the display's pre-scan lines `metrics`, on the image's own
/// line and sample indices; `lensOffset` in mm.
prescan::ROI mapRoi(const ImageInfo& image, const prescan::Metrics& metrics,
                    const prescan::ROI& roi, double lensOffset);

void apply(ImageInfo& image, const sequence::LineFormationInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::EnvLogInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::CfiWfAcInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::CfiProcInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::PwWfInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::PwFftInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::VibroProcInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::StrainProcInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::NeedleInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::PluginInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::ElementTestInfo& info, const Context& context);
void apply(ImageInfo& image, const sequence::JpegInfo& info, const Context& context);

/// Steps that leave the description as it is.
template <class Record>
void apply(ImageInfo&, const Record&, const Context&) {}

} // namespace qov::table::chain
