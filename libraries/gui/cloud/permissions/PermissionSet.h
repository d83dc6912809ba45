#pragma once

// The signed-in user's special rights, verified against the trusted CA certificates.

#include "core/enums/types/PermissionEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/link/CloudEndpoint.h"
#include "gui/cloud/records/UserInfo.h"

#include <QObject>

#include <string>
#include <vector>

namespace qov::cloud {

/// The permissions of the user's verified "development" feature entries; empty for a null
/// user, for an entry with names but no certificate, and when any entry fails to verify.
std::vector<Permission> parsePermissions(const UserPtr& user, const std::string& trustedPem);

class PermissionSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDeveloper READ isDeveloper NOTIFY isDeveloperChanged)
    Q_PROPERTY(bool isService READ isService NOTIFY isServiceChanged)
    Q_PROPERTY(bool isProduction READ isProduction NOTIFY isProductionChanged)
    Q_PROPERTY(bool isCm READ isCm NOTIFY isCmChanged)

public:
    PermissionSet(PropertyQt<UserPtr>& user, QObject* parent = nullptr,
                  std::string trustedPem = trustedCertificates());

    bool isDeveloper() const { return isDeveloper_.get(); }
    bool isService() const { return isService_; }
    bool isProduction() const { return isProduction_; }
    bool isCm() const { return isCm_; }
    const std::vector<Permission>& permissions() const { return permissions_; }

signals:
    void permissionsAvailable(std::vector<qov::Permission> permissions);
    void isDeveloperChanged(bool isDeveloper);
    void isServiceChanged(bool isService);
    void isProductionChanged(bool isProduction);
    void isCmChanged(bool isCm);

public slots:
    void onNewUserInfo(qov::cloud::UserPtr userInfo);

private:
    std::string trustedPem_;
    std::vector<Permission> permissions_;
    PropertyQt<bool> isDeveloper_;
    bool isService_ = false;
    bool isProduction_ = false;
    bool isCm_ = false;
};

} // namespace qov::cloud
