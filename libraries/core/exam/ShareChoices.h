#pragma once

// The reviewers an exam is shared with, as the share of an exam and the institution store
// keep them.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <cstdint>
#include <vector>

namespace qov::exam {

/// A reviewer (in `users`) or a reviewer group (in `groups`) by its cloud id.
struct ReviewerRef {
    std::int32_t id = 0;
};

inline auto qovFields(const ReviewerRef*) {
    using namespace meta;
    return fields(field("id", &ReviewerRef::id).required());
}
QOV_RECORD_EQUALITY(ReviewerRef)

struct ShareChoices {
    std::vector<ReviewerRef> users;
    std::vector<ReviewerRef> groups;
    std::vector<QString> emails;
    boost::optional<QString> private_message;
};

inline auto qovFields(const ShareChoices*) {
    using namespace meta;
    return fields(field("users", &ShareChoices::users), field("groups", &ShareChoices::groups),
                  field("emails", &ShareChoices::emails),
                  field("private_message", &ShareChoices::private_message));
}
QOV_RECORD_EQUALITY(ShareChoices)

} // namespace qov::exam
