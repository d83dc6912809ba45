/*
 * Publishes the chosen institution's policies as observable properties. The constructor looks the
 * policy up once for the initial values, then connects to the two sources, the institution ID and
 * the user. Each slot stores its new input and calls update(), which repeats the lookup with both
 * stored inputs and sets all five properties.
 */
#include "gui/cloud/permissions/InstitutionPolicies.h"

namespace qov::cloud {

InstitutionPolicies::InstitutionPolicies(PropertyQt<MaybeID>& institutionID,
                                         PropertyQt<UserPtr>& user, QObject* parent)
    : InstitutionPolicies(institutionID, user, parent,
                          findInstitutionPolicy(user.get(), institutionID.get())) {}

// Receives the policy already found, so that one lookup supplies every initial value.
InstitutionPolicies::InstitutionPolicies(PropertyQt<MaybeID>& institutionID,
                                         PropertyQt<UserPtr>& user, QObject* parent,
                                         const InstitutionPolicy& policy)
    : QObject(parent),
      allowCloud(this, &InstitutionPolicies::allowCloudChanged, policy.can_upload_exam),
      allowExport(this, &InstitutionPolicies::allowExportChanged, policy.allow_local_export),
      operatorIDEnable(this, &InstitutionPolicies::operatorIDEnableChanged,
                       policy.allow_operator_id),
      allowCustomReviewer(this, &InstitutionPolicies::allowCustomReviewerChanged,
                          policy.allow_custom_reviewer),
      mandatoryFields(this, &InstitutionPolicies::mandatoryFieldsChanged, policy.mandatory_fields),
      institutionID_(institutionID.get()), user_(user.get()) {
    registerCloudTypes();
    // The slots are named in strings, so renaming one must be matched here.
    institutionID.connectByName(this, "setInstitutionID", {"cloud::MaybeID"});
    user.connectByName(this, "onNewUserInfo", {"cloud::UserPtr"});
}

void InstitutionPolicies::setInstitutionID(cloud::MaybeID institutionID) {
    // Each notification brings only one of the two inputs; the other comes from the stored copy.
    institutionID_ = std::move(institutionID);
    update();
}

void InstitutionPolicies::onNewUserInfo(cloud::UserPtr userInfo) {
    user_ = std::move(userInfo);
    update();
}

void InstitutionPolicies::update() {
    // With no user, no ID or no match this is the default policy, so values of the previous
    // institution do not linger.
    const InstitutionPolicy policy = findInstitutionPolicy(user_, institutionID_);
    allowCloud.set(policy.can_upload_exam);
    allowExport.set(policy.allow_local_export);
    operatorIDEnable.set(policy.allow_operator_id);
    allowCustomReviewer.set(policy.allow_custom_reviewer);
    mandatoryFields.set(policy.mandatory_fields);
}

} // namespace qov::cloud

#include "moc_InstitutionPolicies.cpp"
