#pragma once

// What an institution allows its users, looked up in the signed-in user's record.

#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"

#include <boost/optional/optional.hpp>

#include <QStringList>

#include <cstdint>

namespace qov::cloud {

/// Field names are the keys of the institution record.
struct InstitutionPolicy {
    QStringList mandatory_fields;
    boost::optional<std::int32_t> purge_interval_sec;
    bool can_upload_exam = true;
    bool allow_local_export = true;
    bool allow_operator_id = false;
    bool allow_custom_reviewer = false;
};

/// The first of the user's institutions with this id; the defaults of an institution record
/// without keys when there is no user, no id or no such institution.
InstitutionPolicy findInstitutionPolicy(const UserPtr& user, const MaybeID& institutionID);

} // namespace qov::cloud
