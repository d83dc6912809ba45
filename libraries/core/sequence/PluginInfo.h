#pragma once

// Processing plugins of the scanner ("plugin") and the step that sends the processed images
// ("stream").

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct PluginInfo {
    /// Copied, never parsed: shorter names are padded with zero bytes, a 16-byte name has
    /// no terminator, longer ones are cut.
    char name[16] = {};
    IoType iotype = static_cast<IoType>(-1);
    double p1 = 0.0;
    double p2 = 0.0;
    double p3 = 0.0;
    double p4 = 0.0;
    double p5 = 0.0;
    double p6 = 0.0;
    double p7 = 0.0;
    double p8 = 0.0;
    double p9 = 0.0;
    double p10 = 0.0;
};

inline auto qovFields(const PluginInfo*) {
    using namespace meta;
    using R = PluginInfo;
    return fields(field("name", &R::name).required(), field("iotype", &R::iotype).required(),
                  field("p1", &R::p1), field("p2", &R::p2), field("p3", &R::p3),
                  field("p4", &R::p4), field("p5", &R::p5), field("p6", &R::p6),
                  field("p7", &R::p7), field("p8", &R::p8), field("p9", &R::p9),
                  field("p10", &R::p10));
}

QOV_RECORD_EQUALITY(PluginInfo)

using PluginSection = std::map<std::string, PluginInfo>;

struct SendStreamInfo {
    bool sendAutoGain = false;
    std::uint16_t minWaitTime = 0; ///< ms
    std::uint8_t rampUpFrames = 3;
};

inline auto qovFields(const SendStreamInfo*) {
    using namespace meta;
    using R = SendStreamInfo;
    return fields(field("sendAutoGain", &R::sendAutoGain),
                  field("minWaitTime", &R::minWaitTime).unit(UnitType::ms).max(250),
                  field("rampUpFrames", &R::rampUpFrames))
        .flow();
}

QOV_RECORD_EQUALITY(SendStreamInfo)

using SendStreamSection = std::map<std::string, SendStreamInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::PluginInfo);
QOV_META_EXTERN_RECORD(qov::sequence::SendStreamInfo);
QOV_META_EXTERN_SECTION(qov::sequence::PluginInfo);
QOV_META_EXTERN_SECTION(qov::sequence::SendStreamInfo);
