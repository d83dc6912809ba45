#pragma once

// The roles shared by the menu-like list models (tools, mode actions, streams, measurement
// lists), and their one role-name table.

#include <QByteArray>
#include <QHash>
#include <Qt>

namespace qov::workflow {

enum class MenuRolesEnum : int {
    icon = Qt::UserRole + 1,
    iconText,
    text,
    help,
    activated,
    visible,
    id,
    count,
};

} // namespace qov::workflow

namespace qov::model {

/// 257 "icon" ... 264 "count": a fresh table on each call.
QHash<int, QByteArray> toolRoleNames();

} // namespace qov::model
