#pragma once

// The part of the full pre-scan grid that the frames of a stream hold. Lines and samples
// count from 0 and both ends are inclusive.

#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <tuple>

namespace qov::prescan {

struct ROI {
    std::uint32_t startLine = 0;
    std::uint32_t endLine = 0;
    std::uint32_t startSample = 0;
    std::uint32_t endSample = 0;
};

inline auto qovFields(const ROI*) {
    using namespace meta;
    return fields(field("start line", &ROI::startLine).required().max(2048),
                  field("end line", &ROI::endLine).required().max(2048),
                  field("start sample", &ROI::startSample).required().max(4096),
                  field("end sample", &ROI::endSample).required().max(4096))
        .flow();
}

QOV_RECORD_EQUALITY(ROI)

// Data files may hold a start past its end; such a region holds nothing rather than a
// wrapped-around count.

/// False when a start lies past its end.
bool isValid(const ROI& roi);
/// end line - start line + 1; none when the start lies past the end.
boost::optional<std::uint64_t> lineCount(const ROI& roi);
/// end sample - start sample + 1; none when the start lies past the end.
boost::optional<std::uint64_t> sampleCount(const ROI& roi);

} // namespace qov::prescan
