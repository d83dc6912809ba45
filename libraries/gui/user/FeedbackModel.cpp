/*
 * Setters emit only on a real change, the value signal first and then the presence signal if
 * presence flipped; clearing goes through the same setters.
 */
#include "gui/user/FeedbackModel.h"

#include <utility>

namespace qov::user {

FeedbackModel::FeedbackModel(QObject* parent) : QObject(parent) {}

void FeedbackModel::setRating(int rating) {
    if (rating == rating_) {
        return;
    }
    // Read before the write: going from 0 to 2 stars emits both signals, from 2 to 3 only
    // ratingChanged.
    const bool had = hasRating();
    rating_ = rating;
    emit ratingChanged(rating_);
    if (had != hasRating()) {
        emit hasRatingChanged(hasRating());
    }
}

void FeedbackModel::setComment(QString comment) {
    if (comment == comment_) {
        return;
    }
    const bool had = hasComment();
    comment_ = std::move(comment);
    emit commentChanged(comment_);
    if (had != hasComment()) {
        emit hasCommentChanged(hasComment());
    }
}

void FeedbackModel::clearRating() {
    setRating(0);
}

void FeedbackModel::clearComment() {
    setComment(QString());
}

void FeedbackModel::clear() {
    clearRating();
    clearComment();
}

} // namespace qov::user

#include "moc_FeedbackModel.cpp"
