/*
 * Holds five observable policy values together with the two inputs they are derived from. A change
 * of either input arrives through a public slot and leads to a fresh lookup, after which the
 * properties are set from the result.
 */
#pragma once

// The policies of the current institution that the user interface follows, kept current
// with the signed-in user and the chosen institution.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/permissions/InstitutionPolicy.h"

#include <QObject>
#include <QStringList>

namespace qov::cloud {

class InstitutionPolicies : public QObject {
    Q_OBJECT
public:
    InstitutionPolicies(PropertyQt<MaybeID>& institutionID, PropertyQt<UserPtr>& user,
                        QObject* parent = nullptr);

    // Each property is tied at construction to its own change signal below.
    PropertyQt<bool> allowCloud;
    PropertyQt<bool> allowExport;
    PropertyQt<bool> operatorIDEnable;
    PropertyQt<bool> allowCustomReviewer;
    PropertyQt<QStringList> mandatoryFields;

Q_SIGNALS:
    void allowCloudChanged(bool allowCloud);
    void allowExportChanged(bool allowExport);
    void operatorIDEnableChanged(bool required);
    void allowCustomReviewerChanged(bool allowCustomReviewer);
    void mandatoryFieldsChanged(QStringList fields);

public Q_SLOTS:
    void setInstitutionID(cloud::MaybeID institutionID);
    void onNewUserInfo(cloud::UserPtr userInfo);

private:
    // Target of the public constructor, which passes the result of a single lookup.
    InstitutionPolicies(PropertyQt<MaybeID>& institutionID, PropertyQt<UserPtr>& user,
                        QObject* parent, const InstitutionPolicy& policy);
    void update();

    // The latest inputs, kept so that a change of one can be combined with the other.
    MaybeID institutionID_;
    UserPtr user_;
};

} // namespace qov::cloud
