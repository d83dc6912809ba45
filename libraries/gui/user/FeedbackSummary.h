#pragma once

// What one feedback submission sends: the rating as a fraction of the highest, the comment
// and the system locale, each only when present.

#include "core/meta/Fields.h"

#include <boost/optional/optional.hpp>

#include <QJsonObject>
#include <QString>

namespace qov::user {

class FeedbackModel;

struct FeedbackSummary {
    boost::optional<double> rating;
    boost::optional<QString> comment;
    boost::optional<QString> locale;
};

inline auto qovFields(const FeedbackSummary*) {
    using namespace meta;
    using S = FeedbackSummary;
    return fields(field("rating", &S::rating), field("comment", &S::comment),
                  field("locale", &S::locale));
}

/// The model's rating divided by the highest (none for 0), its comment (none when empty)
/// and the system locale's name.
FeedbackSummary summarize(const FeedbackModel& model);
/// The present members, in field order.
QJsonObject toJson(const FeedbackSummary& summary);

} // namespace qov::user
