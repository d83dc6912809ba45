#pragma once

// An imaging stream (mode) that can be switched on over the B-mode image: the models it is
// offered for, the flag parameter that switches it, its token, the streams that may stay on
// with it, the preset files it adds, its options and the permissions it needs.

#include "core/enums/types/PermissionEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "gui/application/Option.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qov::application {

struct Stream {
    /// Exact model names; an empty list offers the stream to no probe.
    std::vector<QString> probeModels;
    std::string id; ///< the flag parameter that switches the stream
    QString icon;   ///< the token of the stream in the user interface and the active list
    /// Ids of the streams that may stay active when this one is switched.
    std::vector<std::string> worksWith;
    /// Read while the stream is active.
    std::vector<QString> script;
    std::vector<QString> sequences;
    /// Read whenever the stream is offered.
    std::vector<QString> parameters;
    std::vector<Option> options;
    std::vector<Permission> permissions;
};

inline auto qovFields(const Stream*) {
    using namespace meta;
    using R = Stream;
    return fields(field("probe models", &R::probeModels), field("id", &R::id).required(),
                  field("icon", &R::icon).required(), field("works with", &R::worksWith),
                  field("script", &R::script), field("sequences", &R::sequences),
                  field("parameters", &R::parameters), field("options", &R::options),
                  field("permissions", &R::permissions));
}

QOV_RECORD_EQUALITY(Stream)

} // namespace qov::application

namespace qov {

/// The streams offered for one probe model, in descriptor order, shared read-only.
using StreamsPtr = std::shared_ptr<const std::vector<application::Stream>>;

} // namespace qov
