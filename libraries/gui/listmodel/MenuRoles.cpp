/*
 * Pairs each menu role number with the name QML delegates use for it; Vector::roleNames hands the
 * table to models over MenuRolesEnum. A role added to the enum has no name until it is entered
 * here.
 */
#include "gui/listmodel/MenuRoles.h"

namespace qov::model {

QHash<int, QByteArray> toolRoleNames() {
    using workflow::MenuRolesEnum;
    return {
        {static_cast<int>(MenuRolesEnum::icon), "icon"},
        {static_cast<int>(MenuRolesEnum::iconText), "iconText"},
        {static_cast<int>(MenuRolesEnum::text), "text"},
        {static_cast<int>(MenuRolesEnum::help), "help"},
        {static_cast<int>(MenuRolesEnum::activated), "activated"},
        {static_cast<int>(MenuRolesEnum::visible), "visible"},
        {static_cast<int>(MenuRolesEnum::id), "id"},
        {static_cast<int>(MenuRolesEnum::count), "count"},
    };
}

} // namespace qov::model
