#pragma once

// What the sequence table build reports of one sequence: the description of the raw data
// its enabled events produce, its timing and the transmit and receive frequencies of its
// first event, for the processing table to build its streams from.

#include "core/image/ImageInfo.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/sequence/SequenceInfo.h"

#include <boost/optional/optional.hpp>

#include <cstdint>

namespace qov::table {

struct SequenceOutput {
    /// Raw data of the sequence: one line per beamformer of every non-blank event.
    ImageInfo info;
    std::int32_t lineDurationTotal = 0; ///< µs, blank events included
    std::int32_t eventCount = 0;        ///< repeats expanded
    double txFrequency = 0.0;           ///< MHz, of the first event's transmit
    double shallowFreq = 0.0;           ///< MHz, first event's first receive
    double deepFreq = 0.0;              ///< MHz
    double filterDepth = 0.0;           ///< mm
    double start = 0.0;                 ///< cm
    double end = 0.0;                   ///< cm
    boost::optional<sequence::DuplexOutput> duplex;
    boost::optional<sequence::VibroOutput> vibro;
    boost::optional<double> prf; ///< kHz
};

inline auto qovFields(const SequenceOutput*) {
    using namespace meta;
    using R = SequenceOutput;
    return fields(field("info", &R::info), field("lineDurationTotal", &R::lineDurationTotal),
                  field("eventCount", &R::eventCount), field("txFrequency", &R::txFrequency),
                  field("shallowFreq", &R::shallowFreq), field("deepFreq", &R::deepFreq),
                  field("filterDepth", &R::filterDepth), field("start", &R::start),
                  field("end", &R::end), field("duplex", &R::duplex), field("vibro", &R::vibro),
                  field("prf", &R::prf));
}

QOV_RECORD_EQUALITY(SequenceOutput)

} // namespace qov::table
