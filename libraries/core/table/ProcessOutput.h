#pragma once

// What the processing table build hands on: the streams of the enabled imaging items, the
// image and sequence in effect at the synthetic aperture step, the duplex and vibro timing,
// which features the chains use and the distinct JPEG settings of their compress steps.

#include "core/image/ImageInfo.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/sequence/SequenceInfo.h"
#include "core/table/SequenceOutput.h"
#include "core/wire/StreamList.h"

#include <cstdint>
#include <vector>

namespace qov::table {

/// One JPEG table entry's worth of settings: image size, sample size and quality.
struct JpegSetting {
    std::uint32_t samplesPerLine = 0;
    std::uint32_t numberOfLines = 0;
    std::uint32_t sampleSize = 0;
    std::uint8_t quality = 0; ///< percent
};

inline auto qovFields(const JpegSetting*) {
    using namespace meta;
    using R = JpegSetting;
    return fields(field("samples per line", &R::samplesPerLine),
                  field("number of lines", &R::numberOfLines), field("sample size", &R::sampleSize),
                  field("quality", &R::quality));
}

QOV_RECORD_EQUALITY(JpegSetting)

struct ProcessOutput {
    /// A stream of the scanner; its `streamId` is the item's block number.
    using Item = StreamInfo;

    std::vector<Item> items; ///< one per enabled imaging item, in block order
    ImageInfo sasbImage;     ///< entering the last synthetic aperture step
    SequenceOutput sasbSequence;
    sequence::DuplexOutput duplex; ///< of the last item that has one
    sequence::VibroOutput vibro;   ///< of the last item that has one
    bool hasNeedle = false;
    bool hasColor = false;
    bool hasAutoGain = false;
    std::vector<JpegSetting> jpegSettings; ///< in order of first use
};

bool operator==(const ProcessOutput& a, const ProcessOutput& b);
bool operator!=(const ProcessOutput& a, const ProcessOutput& b);

} // namespace qov::table
