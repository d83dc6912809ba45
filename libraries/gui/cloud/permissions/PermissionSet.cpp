/*
 * Turns the signed-in user's feature entries into a list of permissions and four flags derived
 * from it. Names count only if a certificate vouches for a hash over them, and one entry that
 * fails voids the whole list. The constructor parses the first user silently; later users arrive
 * through onNewUserInfo, which emits signals only when the list differs.
 */
#include "gui/cloud/permissions/PermissionSet.h"

#include "core/crypto/AppSSL.h"
#include "core/enumsqt/QNames.h"
#include "core/log/Log.h"
#include "gui/cloud/permissions/ParseEnumValues.h"
#include "gui/cloud/permissions/PermissionCertificate.h"

#include <QStringList>

#include <algorithm>

namespace qov::cloud {

namespace {

bool contains(const std::vector<Permission>& permissions, Permission permission) {
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

} // namespace

std::vector<Permission> parsePermissions(const UserPtr& user, const std::string& trustedPem) {
    std::vector<Permission> result;
    if (!user) {
        return result;
    }
    for (const FeatureInfo& feature : user->features) {
        // Entries of other categories or without names are passed over and need no certificate.
        if (feature.category != QLatin1String("development") || feature.enabled.empty()) {
            continue;
        }
        if (!feature.crt) {
            // Returns a new empty list, dropping what earlier entries had already contributed.
            return {};
        }
        QStringList sorted(feature.enabled.begin(), feature.enabled.end());
        // Sorting makes the hash independent of the order received: names b, a and names a, b both
        // hash "a+b".
        std::sort(sorted.begin(), sorted.end());
        const std::string message = sha1Hex(sorted.join(QLatin1Char('+')));
        if (!verifyPermissionCertificate(trustedPem, feature.crt->toStdString(), message)) {
            QOV_LOG(error) << "Invalid permissions hash provided, disabling all permissions";
            return {};
        }
        // Unknown names were part of the hash but yield no permission; the result follows the
        // received order, not the sorted one.
        const auto found = parseEnumValues<Permission>(feature.enabled, [](const QString& name) {
            return enums::tryFromQString<Permission>(name);
        });
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
}

// The initialisers build on each other: the stored PEM text is needed for the list, and the list
// for the flags, so the member order matters.
PermissionSet::PermissionSet(PropertyQt<UserPtr>& user, QObject* parent, std::string trustedPem)
    : QObject(parent), trustedPem_(std::move(trustedPem)),
      permissions_(parsePermissions(user.get(), trustedPem_)),
      isDeveloper_(this, &PermissionSet::isDeveloperChanged,
                   contains(permissions_, Permission::developer)),
      isService_(contains(permissions_, Permission::service)),
      isProduction_(contains(permissions_, Permission::production)),
      isCm_(contains(permissions_, Permission::contractManufacturer)) {
    user.connectByName(this, "onNewUserInfo");
}

void PermissionSet::onNewUserInfo(qov::cloud::UserPtr userInfo) {
    std::vector<Permission> permissions = parsePermissions(userInfo, trustedPem_);
    // The comparison respects order, so the same permissions in another order count as a change.
    if (permissions == permissions_) {
        return;
    }
    // Stored before any signal, so a directly called receiver already reads the new list.
    permissions_ = std::move(permissions);
    emit permissionsAvailable(permissions_);
    isDeveloper_.set(contains(permissions_, Permission::developer));
    // These flags are plain bools, so the change check is done here; the flag is written before
    // its signal is emitted.
    const auto update = [](bool& flag, bool value, auto notify) {
        if (flag != value) {
            flag = value;
            notify(value);
        }
    };
    update(isService_, contains(permissions_, Permission::service),
           [this](bool v) { emit isServiceChanged(v); });
    update(isProduction_, contains(permissions_, Permission::production),
           [this](bool v) { emit isProductionChanged(v); });
    update(isCm_, contains(permissions_, Permission::contractManufacturer),
           [this](bool v) { emit isCmChanged(v); });
}

} // namespace qov::cloud

#include "moc_PermissionSet.cpp"
