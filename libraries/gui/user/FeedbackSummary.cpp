/*
 * Turns the edited model into a record of optional values, and that record into compact JSON.
 */
#include "gui/user/FeedbackSummary.h"

#include "core/metaqt/JsonRecord.h"
#include "gui/user/FeedbackModel.h"

#include <QLocale>

namespace qov::user {

FeedbackSummary summarize(const FeedbackModel& model) {
    FeedbackSummary summary;
    if (model.hasRating()) {
        // The cast keeps the division in floating point: 3 stars give 0.6, where integers would
        // give 0.
        summary.rating = model.rating() / static_cast<double>(FeedbackModel::maximumRating);
    }
    if (model.hasComment()) {
        summary.comment = model.comment();
    }
    summary.locale = QLocale::system().name();
    return summary;
}

QJsonObject toJson(const FeedbackSummary& summary) {
    return json::writeRecord(summary, json::WriteStyle::compact);
}

} // namespace qov::user
