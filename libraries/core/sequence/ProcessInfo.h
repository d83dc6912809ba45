#pragma once

// Image-processing chains of a script ("imageprocessing": named lists of steps) and its
// imaging configurations ("imaging"), which tie a sequence to a chain. Names are resolved by
// the process table builder, not here.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <map>
#include <string>
#include <vector>

namespace qov::sequence {

/// One step of a chain: the block `id` of the section of kind `type`.
struct ProcessInfo {
    ProcessType type = static_cast<ProcessType>(-1);
    std::string id;
    bool enabled = true;
};

inline auto qovFields(const ProcessInfo*) {
    using namespace meta;
    using R = ProcessInfo;
    return fields(field("type", &R::type).required(), field("id", &R::id).required(),
                  field("enabled", &R::enabled))
        .flow();
}

QOV_RECORD_EQUALITY(ProcessInfo)

struct ImageConfig {
    std::string seq;    ///< sequence name
    std::string imgpro; ///< chain name
    bool enabled = true;
};

inline auto qovFields(const ImageConfig*) {
    using namespace meta;
    using R = ImageConfig;
    return fields(field("seq", &R::seq).required(), field("imgpro", &R::imgpro).required(),
                  field("enabled", &R::enabled))
        .flow();
}

QOV_RECORD_EQUALITY(ImageConfig)

/// Chains by name, each a list of steps in processing order.
using ProcessSection = std::map<std::string, std::vector<ProcessInfo>>;
using ImagingSection = std::vector<ImageConfig>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ProcessInfo);
QOV_META_EXTERN_RECORD(qov::sequence::ImageConfig);
QOV_META_EXTERN_SECTION(std::vector<qov::sequence::ProcessInfo>);
