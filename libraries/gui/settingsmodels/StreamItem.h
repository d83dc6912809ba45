#pragma once

// One imaging mode of the stream list; the B-mode row has an empty id.

#include "core/enums/types/PermissionEnums.h"

#include <QString>

#include <string>
#include <vector>

namespace qov {

struct StreamItem {
    StreamItem(QString icon, std::string id, std::vector<std::string> worksWith, bool activated,
               bool visible, std::vector<Permission> permissions)
        : icon(icon), iconText(icon.toUpper()), id(std::move(id)), worksWith(std::move(worksWith)),
          activated(activated), visible(visible), permissions(std::move(permissions)) {}

    QString icon;
    QString iconText;
    std::string id;
    /// The streams that may stay on together with this one.
    std::vector<std::string> worksWith;
    bool activated;
    bool visible;
    std::vector<Permission> permissions;
};

} // namespace qov
