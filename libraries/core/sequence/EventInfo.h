#pragma once

// The events of a table-form sequence: one transmit and its receive mappings at an element
// position and angle, and the instructions that replay a stored group of events.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::sequence {

/// One receive of an event, placed relative to the event's position and angle.
struct RxMapping {
    double elOffset = 0.0;
    double angleOffset = 0.0; ///< degrees
    std::string rx;           ///< a receive setting by name
};

struct EventInfo {
    double el = 0.0;    ///< fractional element position
    double angle = 0.0; ///< degrees
    std::int32_t rxApertureOffset = 0;
    std::int32_t txApertureOffset = 0;
    std::string tx; ///< a transmit setting by name
    std::vector<RxMapping> rx;
    std::string tgc;
    std::uint32_t decimLPFID = 0;
    boost::optional<std::int32_t> lineDuration; ///< µs
    bool sync = false;
    bool sldma = false;
    bool blank = false;
    bool cw = false;
};

/// Plays the next `count` stored events `times` times in a row, copy k moved by k times
/// the offsets. An aggregate: `{count, times, elementOffset, angleOffset}`.
struct EventRepeat {
    std::uint32_t count = 0;
    std::uint32_t times = 0;
    double elementOffset = 0.0;
    double angleOffset = 0.0; ///< degrees
};

inline auto qovFields(const RxMapping*) {
    using namespace meta;
    using R = RxMapping;
    return fields(field("el-offset", &R::elOffset).range(-256, 256),
                  field("angle-offset", &R::angleOffset).unit(UnitType::degrees).range(-90, 90),
                  field("rx", &R::rx))
        .flow();
}

inline auto qovFields(const EventInfo*) {
    using namespace meta;
    using R = EventInfo;
    return fields(field("el", &R::el).range(-1, 513),
                  field("angle", &R::angle).unit(UnitType::degrees).range(-90, 90),
                  field("rx-aperture-offset", &R::rxApertureOffset).range(-256, 256),
                  field("tx-aperture-offset", &R::txApertureOffset).range(-256, 256),
                  field("tx", &R::tx), field("rx", &R::rx), field("tgc", &R::tgc),
                  field("decimLPFID", &R::decimLPFID),
                  field("lineDuration", &R::lineDuration).unit(UnitType::us).min(0),
                  field("sync", &R::sync), field("sldma", &R::sldma), field("blank", &R::blank),
                  field("cw", &R::cw))
        .flow();
}

inline auto qovFields(const EventRepeat*) {
    using namespace meta;
    using R = EventRepeat;
    return fields(field("count", &R::count), field("times", &R::times),
                  field("element offset", &R::elementOffset).range(-513, 513),
                  field("angle offset", &R::angleOffset).unit(UnitType::degrees).range(-90, 90))
        .flow();
}

QOV_RECORD_EQUALITY(RxMapping)
QOV_RECORD_EQUALITY(EventInfo)
QOV_RECORD_EQUALITY(EventRepeat)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::RxMapping);
QOV_META_EXTERN_RECORD(qov::sequence::EventInfo);
QOV_META_EXTERN_RECORD(qov::sequence::EventRepeat);
