#pragma once

// The tag at the head of every streamed frame: which stream and time the frame belongs
// to, the checksum of its data, and per-frame data that is not part of the image.

#include "core/image/FrameElements.h"
#include "core/image/TgcPoint.h"
#include "core/inertial/InertialData.h"
#include "core/prescan/NeedlePos.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov::comm {

/// The two values of a frame's image match, carried and compared only.
struct TagMatch {
    double first = 0.0;
    double second = 0.0;
};

bool operator==(const TagMatch& a, const TagMatch& b);
bool operator!=(const TagMatch& a, const TagMatch& b);

} // namespace qov::comm

namespace qov {

struct FrameTag {
    /// The stream list entry that describes the frame.
    std::uint32_t streamId = 0;
    /// Nanoseconds.
    std::uint64_t timestamp = 0;
    /// XXH32 (seed 0) of the frame's data.
    std::uint32_t checksum = 0;
    std::vector<sequence::TGCInfo> tgc;
    std::uint8_t gridRows = 0;
    std::uint8_t gridColumns = 0;
    /// Row after row: row r, column c is element r * gridColumns + c.
    std::vector<std::uint8_t> gridValues;
    std::vector<InertialData> inertial;
    /// Doppler audio, two channels interleaved.
    std::vector<std::int16_t> audio;
    /// 0 when there is none.
    double heartRate = 0.0;
    boost::optional<NeedlePos> needle;
    boost::optional<comm::TagMatch> match;
    boost::optional<test::Elements> elements;
};

bool operator==(const FrameTag& a, const FrameTag& b);
bool operator!=(const FrameTag& a, const FrameTag& b);

} // namespace qov
