#pragma once

// An option toggle of a control or a stream: it switches the imaging parameter named by its
// id between the "enable" and "disable" value texts, for users who hold its permissions.

#include "core/enums/types/PermissionEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::application {

struct Option {
    std::string id;
    std::string enable;
    /// Without it the option can be switched on but not off again.
    boost::optional<std::string> disable;
    boost::optional<std::string> help;
    QString icon;
    /// All are needed for the option to be shown.
    std::vector<Permission> permissions;
};

inline auto qovFields(const Option*) {
    using namespace meta;
    using R = Option;
    return fields(field("id", &R::id).required(), field("enable", &R::enable).required(),
                  field("disable", &R::disable), field("help", &R::help),
                  field("icon", &R::icon).required(), field("permissions", &R::permissions));
}

QOV_RECORD_EQUALITY(Option)

} // namespace qov::application
