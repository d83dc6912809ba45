#pragma once

// One entry of the main menu.

#include "core/enums/types/PermissionEnums.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <vector>

namespace qov::model {

struct MenuOption {
    using Permissions = std::vector<Permission>;
    using Predicate = std::function<bool(const Permissions&)>;

    /// A new random id, counts 0, visible by the test on `permissions`.
    MenuOption(QString icon, QString displayText, QString page, const Permissions& permissions,
               Predicate predicate);
    MenuOption(QUuid optionID, QString icon, QString displayText, QString page,
               const Permissions& permissions, Predicate predicate, int inProgressCount,
               int failureCount, int unfinishedCount);

    QUuid optionID;
    QString icon;
    QString displayText;
    /// A page file ending in ".qml", or an action name.
    QString page;
    Predicate predicate;
    int inProgressCount = 0;
    int failureCount = 0;
    int unfinishedCount = 0;
    bool isVisible = false;
};

} // namespace qov::model
