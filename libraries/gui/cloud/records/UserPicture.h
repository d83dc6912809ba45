#pragma once

// A downloaded picture of a user or an institution, kept as received (never decoded here).

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/ContentEqual.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qov::cloud {

struct UserPicture {
    UserPicture() = default;
    UserPicture(std::int32_t pictureId, QByteArray data)
        : id(pictureId), pictureData(std::move(data)) {}

    std::int32_t id = 0;
    QByteArray pictureData;
};

inline auto qovFields(const UserPicture*) {
    using namespace meta;
    using P = UserPicture;
    return fields(field("id", &P::id).required(), field("pictureData", &P::pictureData).required());
}
QOV_RECORD_EQUALITY(UserPicture)

/// A whole list, shared and never modified; null (no list) differs from an empty list.
using UserPicturesPtr = std::shared_ptr<const std::vector<UserPicture>>;

} // namespace qov::cloud

namespace qov {
template <>
struct PropertyEqual<cloud::UserPicturesPtr> : cloud::ContentEqual<cloud::UserPicturesPtr> {};
} // namespace qov

Q_DECLARE_METATYPE(qov::cloud::UserPicturesPtr)
