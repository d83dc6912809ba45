/*
 * Finds the record of one institution among the user's and copies its policy fields into a
 * separate value. The search yields a reference, either into the user's record or to a shared
 * default.
 */
#include "gui/cloud/permissions/InstitutionPolicy.h"

namespace qov::cloud {

namespace {

const InstitutionInfo& defaultInstitution() {
    // Static, so the reference returned for a failed lookup stays valid after the call.
    static const InstitutionInfo record;
    return record;
}

const InstitutionInfo& findInstitution(const UserPtr& user, const MaybeID& institutionID) {
    if (user && institutionID) {
        for (const InstitutionInfo& record : user->institutionroles) {
            // A record without an id never matches, and with duplicate ids the first one wins.
            if (record.id && *record.id == *institutionID) {
                return record;
            }
        }
    }
    return defaultInstitution();
}

} // namespace

InstitutionPolicy findInstitutionPolicy(const UserPtr& user, const MaybeID& institutionID) {
    const InstitutionInfo& record = findInstitution(user, institutionID);
    InstitutionPolicy policy;
    policy.mandatory_fields.reserve(static_cast<int>(record.mandatory_fields.size()));
    for (const QString& field : record.mandatory_fields) {
        policy.mandatory_fields << field;
    }
    policy.purge_interval_sec = record.purge_interval_sec;
    policy.can_upload_exam = record.can_upload_exam;
    policy.allow_local_export = record.allow_local_export;
    policy.allow_operator_id = record.allow_operator_id;
    policy.allow_custom_reviewer = record.allow_custom_reviewer;
    return policy;
}

} // namespace qov::cloud
