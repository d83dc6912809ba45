#pragma once

// The raw data streams the scanner keeps while imaging (script section "rawdata"): per
// stream its number, buffer size, whether inertial data go with it, its image description
// and the acquisition values that belong to the data.

#include "core/image/ImageInfo.h"
#include "core/meta/Fields.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct RawDataInfo {
    std::uint8_t id = 0;
    std::uint16_t size = 0; ///< MB of raw data buffer
    bool storeImu = false;
    boost::optional<ImageInfo> info;
    boost::optional<double> freq;  ///< MHz
    boost::optional<double> focus; ///< mm
    boost::optional<double> depth; ///< mm
};

/// Raw data blocks by name; image-processing steps of type "rawdata" name them by "id".
using RawDataSection = std::map<std::string, RawDataInfo>;

inline auto qovFields(const RawDataInfo*) {
    using namespace meta;
    using R = RawDataInfo;
    return fields(field("id", &R::id).required(),
                  field("size", &R::size).required().unit(UnitType::MB).max(512),
                  field("storeImu", &R::storeImu), field("info", &R::info),
                  field("freq", &R::freq).unit(UnitType::MHz),
                  field("focus", &R::focus).unit(UnitType::mm),
                  field("depth", &R::depth).unit(UnitType::mm));
}

bool operator==(const RawDataInfo& a, const RawDataInfo& b);
bool operator!=(const RawDataInfo& a, const RawDataInfo& b);

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::RawDataInfo);
QOV_META_EXTERN_SECTION(qov::sequence::RawDataInfo);
