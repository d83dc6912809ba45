/*
 * Models the account as a user record that owns its institutions and features by value. Each
 * record's field list names its JSON keys and tells which must be present. The user is shared as a
 * pointer to const, so a change means a new record. Two comparisons exist for it: sameUser looks
 * at the account, PropertyEqual at the whole content.
 */
#pragma once

// The signed-in user and the institutions the user belongs to, as the cloud delivers them.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/CloudJson.h"
#include "gui/cloud/records/ContentEqual.h"

#include <boost/optional/optional.hpp>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloud {

/// One entry of a user's "features": the names enabled and disabled in a category.
struct FeatureInfo {
    QString category;
    std::vector<QString> enabled;
    std::vector<QString> disabled;
    boost::optional<QString> crt;
};

inline auto qovFields(const FeatureInfo*) {
    using namespace meta;
    using F = FeatureInfo;
    // Only the category is required; a feature with both lists empty and no crt is written as
    // {"category":"empty"} if that is its category.
    return fields(field("category", &F::category).required(), field("enabled", &F::enabled),
                  field("disabled", &F::disabled), field("crt", &F::crt));
}
QOV_RECORD_EQUALITY(FeatureInfo)

/// One institution of the user with its policies.
struct InstitutionInfo {
    // May be unset, so compare it only after checking; an institution without an id cannot be
    // found by id.
    boost::optional<std::int32_t> id;
    bool has_live = false;
    boost::optional<QString> name;
    boost::optional<QString> logo;
    std::vector<QString> attributes;
    boost::optional<QString> street;
    boost::optional<QString> city;
    boost::optional<QString> postal_code;
    boost::optional<QString> region;
    boost::optional<QString> country;
    // This flag and allow_local_export default to true, so a missing or null key permits the
    // action. Flags at their default are left out when written, hence changing a default also
    // changes how records already stored read back.
    bool can_upload_exam = true;
    std::vector<QString> mandatory_fields;
    bool allow_local_export = true;
    bool allow_operator_id = false;
    boost::optional<std::int32_t> purge_interval_sec;
    bool allow_custom_reviewer = false;
};

inline auto qovFields(const InstitutionInfo*) {
    using namespace meta;
    using I = InstitutionInfo;
    // Nothing is required here: {} reads as a default institution, and a default institution is
    // written as {}.
    return fields(field("id", &I::id), field("has_live", &I::has_live), field("name", &I::name),
                  field("logo", &I::logo), field("attributes", &I::attributes),
                  field("street", &I::street), field("city", &I::city),
                  field("postal_code", &I::postal_code), field("region", &I::region),
                  field("country", &I::country), field("can_upload_exam", &I::can_upload_exam),
                  field("mandatory_fields", &I::mandatory_fields),
                  field("allow_local_export", &I::allow_local_export),
                  field("allow_operator_id", &I::allow_operator_id),
                  field("purge_interval_sec", &I::purge_interval_sec),
                  field("allow_custom_reviewer", &I::allow_custom_reviewer));
}
QOV_RECORD_EQUALITY(InstitutionInfo)

struct UserInfo {
    std::int32_t id = 0;
    QString email;
    // Unset and empty are different values for the optional texts: unset writes no key, empty
    // writes "".
    boost::optional<QString> first_name;
    boost::optional<QString> last_name;
    // Unlike the institution's plain flags, a set false is written, because the optional tells it
    // from unset.
    boost::optional<bool> is_staff;
    boost::optional<QString> blob;
    boost::optional<QString> specialty;
    boost::optional<QString> image;
    std::vector<InstitutionInfo> institutionroles;
    std::vector<FeatureInfo> features;
};

inline auto qovFields(const UserInfo*) {
    using namespace meta;
    using U = UserInfo;
    return fields(field("id", &U::id).required(), field("email", &U::email).required(),
                  field("first_name", &U::first_name), field("last_name", &U::last_name),
                  field("is_staff", &U::is_staff), field("blob", &U::blob),
                  field("specialty", &U::specialty), field("image", &U::image),
                  field("institutionroles", &U::institutionroles), field("features", &U::features));
}
QOV_RECORD_EQUALITY(UserInfo)

/// The signed-in user; null when nobody is signed in.
using UserPtr = std::shared_ptr<const UserInfo>;

/// Whether both name the same account (by id), or nobody: a refreshed record of the same
/// user is no change of user.
inline bool sameUser(const UserPtr& a, const UserPtr& b) {
    // With one user null and the other not, the second branch gives false; the ids are compared
    // only when both exist.
    return a && b ? a->id == b->id : !a && !b;
}

} // namespace qov::cloud

namespace qov {

// Stricter than sameUser: a record with the same id but a changed institution is unequal here, so
// a property sees the refresh as a change.
template <>
struct PropertyEqual<cloud::UserPtr> : cloud::ContentEqual<cloud::UserPtr> {};

} // namespace qov

QOV_CLOUD_EXTERN_JSON(qov::cloud::InstitutionInfo)
QOV_CLOUD_EXTERN_JSON(qov::cloud::FeatureInfo)
QOV_CLOUD_EXTERN_JSON(qov::cloud::UserInfo)

Q_DECLARE_METATYPE(qov::cloud::UserPtr)
