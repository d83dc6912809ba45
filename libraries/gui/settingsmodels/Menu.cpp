/*
 * Fills the menu's rows once in the constructor and afterwards changes them only in place, so a
 * row number stays valid for the model's lifetime. Hidden entries stay in the list with
 * `isVisible` false, and the view has to honour that role. Permission changes come in through
 * `onPermissions`, upload and exam counts through three slots that share `setCount`; both paths
 * notify only when a value differs. A click returns as an option id to `doAction`, which turns the
 * entry's page string into one of three signals.
 */
#include "gui/settingsmodels/Menu.h"

#include "core/log/Log.h"

#include <algorithm>

namespace qov::model {

namespace {

enum MenuRole : int {
    // One above Qt::UserRole (256), so the roles cannot collide with Qt's own; the rest count up
    // from here, to 263 for `isVisibleRole`.
    iconRole = 257,
    displayTextRole,
    optionIdRole,
    inProgressCountRole,
    failureCountRole,
    unfinishedCountRole,
    isVisibleRole
};

using Permissions = MenuOption::Permissions;

bool always(const Permissions&) {
    return true;
}

bool holds(const Permissions& permissions, Permission wanted) {
    return std::find(permissions.begin(), permissions.end(), wanted) != permissions.end();
}

bool developer(const Permissions& permissions) {
    return holds(permissions, Permission::developer);
}

// A developer passes without holding `testlab`, so this test has to be kept in step with
// `developer`.
bool testLab(const Permissions& permissions) {
    return holds(permissions, Permission::developer) || holds(permissions, Permission::testlab);
}

// Qt needs the type registered under this name to carry it through queued connections. The static
// makes the registration run once, however many menus are built.
void registerPermissionList() {
    static const int id =
        qRegisterMetaType<std::vector<qov::Permission>>("std::vector<qov::Permission>");
    (void)id;
}

} // namespace

Menu::Menu(const std::vector<qov::Permission>& permissions, const PropertyQt<int>& inProgress,
           const PropertyQt<int>& failed, const PropertyQt<int>& unfinished, QObject* parent)
    : Vector(parent), examsId_(QUuid::createUuid()) {
    registerPermissionList();
    const auto option = [&](const char* text, const char* icon, const char* page,
                            MenuOption::Predicate test) {
        return MenuOption(icon, tr(text), page, permissions, test);
    };
    // The order here is the row order in the view. The exams entry alone gets its id from outside,
    // because `setCount` later finds it by `examsId_`; it also starts with the current counts, as
    // the connections below are made only afterwards.
    items = {option("My Quorvel", "icons/cloud.svg", "openCloudAction", always),
             option("Support", "icons/support.svg", "support.qml", always),
             option("Settings", "icons/settings.svg", "settings.qml", always),
             MenuOption(examsId_, "icons/review.svg", tr("Exams"), "exams.qml", permissions, always,
                        inProgress.get(), failed.get(), unfinished.get()),
             option("About", "icons/about.svg", "about.qml", always),
             option("Developer", "icons/developer.svg", "developer.qml", developer),
             option("Live Logs", "icons/livelogs.svg", "live_logs.qml", developer),
             option("Test Lab", "icons/testlab.svg", "testlab.qml", testLab),
             option("Sign Out", "icons/logout.svg", "signOutAction", always)};
    // The slots are given by name as text, so renaming one of them in the header must be repeated
    // here.
    inProgress.connect(this, "setInProgressUploadCount", {"int"});
    failed.connect(this, "setFailedUploadCount", {"int"});
    unfinished.connect(this, "setUnfinishedExamCount", {"int"});
}

Menu::~Menu() = default;

QHash<int, QByteArray> Menu::roleNames() const {
    return {{iconRole, "icon"},
            {displayTextRole, "displayText"},
            {optionIdRole, "optionID"},
            {inProgressCountRole, "inProgressCount"},
            {failureCountRole, "failureCount"},
            {unfinishedCountRole, "unfinishedCount"},
            {isVisibleRole, "isVisible"}};
}

QVariant Menu::roleData(const MenuOption& item, int role) const {
    switch (role) {
    case iconRole:
        return item.icon;
    case displayTextRole:
        return item.displayText;
    case optionIdRole:
        return item.optionID;
    case inProgressCountRole:
        return item.inProgressCount;
    case failureCountRole:
        return item.failureCount;
    case unfinishedCountRole:
        return item.unfinishedCount;
    case isVisibleRole:
        return item.isVisible;
    default:
        return {};
    }
}

// The id is looked up on each call. A page ending in ".qml" is opened as a file, such as
// "settings.qml"; any other string must match one of the two action names below, so a new action
// needs a branch here as well as an entry.
void Menu::doAction(QUuid optionID) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const MenuOption& o) { return o.optionID == optionID; });
    if (it == items.end()) {
        QOV_LOG(error) << "Unknown menu option: " << optionID.toByteArray().toStdString();
        return;
    }
    if (!it->isVisible) {
        // The user's permissions may have changed since the page showed the entry.
        QOV_LOG(warn) << "Menu option not shown: " << it->page.toStdString();
        return;
    }
    if (it->page.endsWith(".qml")) {
        emit openPage(it->page);
    } else if (it->page == "signOutAction") {
        emit signOut();
    } else if (it->page == "openCloudAction") {
        emit openCloudWebsite();
    } else {
        QOV_LOG(error) << "Unknown action: " << it->page.toStdString();
    }
}

// Runs every entry's test again on the new permissions. If a user without permissions gains
// `testlab`, only row 7, Test Lab, changes and is notified; rows 5 and 6 still need `developer`.
// An entry with an empty predicate is hidden.
void Menu::onPermissions(std::vector<qov::Permission> permissions) {
    for (std::size_t row = 0; row < items.size(); ++row) {
        MenuOption& option = items[row];
        const bool visible = option.predicate ? option.predicate(permissions) : false;
        if (visible != option.isVisible) {
            option.isVisible = visible;
            notifyChanged(static_cast<int>(row), {isVisibleRole});
        }
    }
}

// The member pointer picks the counter and `role` must be the role that reads it, or the view
// refreshes the wrong value. With a stored failure count of 0, a new value of 2 is written to row
// 3 and notified; a second 2 returns early.
void Menu::setCount(int MenuOption::*count, int value, int role) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const MenuOption& o) { return o.optionID == examsId_; });
    if (it == items.end() || (*it).*count == value) {
        return;
    }
    (*it).*count = value;
    notifyChanged(static_cast<int>(it - items.begin()), {role});
}

void Menu::setInProgressUploadCount(int inProgressUploadCount) {
    setCount(&MenuOption::inProgressCount, inProgressUploadCount, inProgressCountRole);
}

void Menu::setFailedUploadCount(int failedUploadCount) {
    setCount(&MenuOption::failureCount, failedUploadCount, failureCountRole);
}

void Menu::setUnfinishedExamCount(int unfinishedExamCount) {
    setCount(&MenuOption::unfinishedCount, unfinishedExamCount, unfinishedCountRole);
}

} // namespace qov::model

#include "moc_Menu.cpp"
