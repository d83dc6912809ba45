/*
 * Builds one menu entry and decides its first visibility by running its own test on the
 * permissions given, which are not kept.
 */
#include "gui/settingsmodels/MenuOption.h"

#include <utility>

namespace qov::model {

MenuOption::MenuOption(QString icon, QString displayText, QString page,
                       const Permissions& permissions, Predicate predicate)
    : MenuOption(QUuid::createUuid(), std::move(icon), std::move(displayText), std::move(page),
                 permissions, std::move(predicate), 0, 0, 0) {}

// Visibility is tested through `this->predicate` because the parameter of the same name has
// already been moved from. That relies on `predicate` being declared before `isVisible`, since
// members are initialised in declaration order.
MenuOption::MenuOption(QUuid optionID, QString icon, QString displayText, QString page,
                       const Permissions& permissions, Predicate predicate, int inProgressCount,
                       int failureCount, int unfinishedCount)
    : optionID(optionID), icon(std::move(icon)), displayText(std::move(displayText)),
      page(std::move(page)), predicate(std::move(predicate)), inProgressCount(inProgressCount),
      failureCount(failureCount), unfinishedCount(unfinishedCount),
      isVisible(this->predicate ? this->predicate(permissions) : false) {}

} // namespace qov::model
