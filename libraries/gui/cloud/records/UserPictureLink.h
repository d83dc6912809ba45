#pragma once

// Where a user's picture can be fetched: the user's id and the picture's URL, if any.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "gui/cloud/records/CloudJson.h"

#include <boost/optional/optional.hpp>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloud {

struct UserPictureLink {
    std::int32_t id = 0;
    boost::optional<QString> url;
};

inline auto qovFields(const UserPictureLink*) {
    using namespace meta;
    using L = UserPictureLink;
    return fields(field("id", &L::id).required(), field("url", &L::url));
}
QOV_RECORD_EQUALITY(UserPictureLink)

using UserPictureLinksPtr = std::shared_ptr<const std::vector<UserPictureLink>>;

} // namespace qov::cloud

QOV_CLOUD_EXTERN_JSON(qov::cloud::UserPictureLink)

Q_DECLARE_METATYPE(qov::cloud::UserPictureLinksPtr)
